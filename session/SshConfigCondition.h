#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// When the lines of a block of an OpenSSH client configuration hold for a
// host: a Host line's patterns, or a Match line's criteria, as the ssh client
// decides them. Of the Match criteria only those that the file alone decides
// are understood: "all", "host" (the HostName given so far, else the name
// asked for) and "originalhost" (the name asked for), each possibly negated
// with "!"; the others depend on the machine, the user or a command.
class SshConfigCondition {
public:
    // A Host line: one of the patterns matches the name and no negated one does.
    static SshConfigCondition host(const QStringList& patterns);
    // A Match line's arguments. False, with the reason, when a criterion is
    // not understood or lacks its argument.
    static bool match(const QStringList& arguments, SshConfigCondition* condition, QString* problem);

    // name: the host as asked for; hostName: the HostName set so far, or empty.
    bool holds(const QString& name, const QString& hostName) const;

    // The client's wildcard match: "*" any run of characters, "?" any one.
    static bool matchesPattern(const QString& text, const QString& pattern);
    // A pattern list: some pattern matches and no negated one ("!pattern") does.
    static bool matchesList(const QStringList& patterns, const QString& text);

private:
    enum class Subject { All, Host, OriginalHost };
    struct Criterion {
        Subject subject = Subject::All;
        bool negated = false;
        QStringList patterns;
    };
    std::vector<Criterion> criteria_;
};
