#include "app/SecretServiceKey.h"

#include "app/DebugLog.h"
#include "app/MasterKey.h"

// The library's GLib headers name a struct member "signals", which Qt's
// keyword would turn into "public".
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <openssl/crypto.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

const SecretSchema* keySchema()
{
    static const SecretSchema schema = {"org.ardvane.StoredPasswordsKey",
        SECRET_SCHEMA_NONE,
        {
            {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// A bus of the desktop session, as its programs find it. Without one the
// library would launch a bus of its own, and the keyring it then starts
// would wait for a prompt that no desktop shows.
bool sessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

// An open keyring answers in milliseconds. One that asks the user to unlock
// it gets a few seconds, past which the program goes on as without one: a
// prompt nobody answers would hold the call for ever, and the window takes
// no input meanwhile.
constexpr int kAnswerDeadlineMs = 5000;

// Runs work on a thread of its own while the GUI thread goes on painting,
// until it ends or the deadline passes; true when it ended. A thread still
// running then ends alone later, so the work owns all it touches.
bool runOffTheGuiThread(const std::function<void()>& work)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QThread* worker = QThread::create([work, ended] {
        work();
        ended->store(true);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kAnswerDeadlineMs, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return ended->load();
}

std::string noAnswer(const char* what)
{
    return std::string("Secret Service: ") + what + ": no answer within " + std::to_string(kAnswerDeadlineMs / 1000)
           + " s; going on without it";
}

// Logged on the GUI thread, once the call is back.
std::string takeError(const char* what, GError* error)
{
    std::string text = std::string("Secret Service: ") + what + ": " + (error->message ? error->message : "failed");
    g_error_free(error);
    return text;
}

} // namespace

SecretServiceKey::Lookup SecretServiceKey::lookup(const QByteArray& profileSalt)
{
    if (!sessionBusExists())
        return Lookup();
    keepSecretsOutOfCoreDumps();
    // The call's own: one that answers after the deadline writes here still.
    struct Answer {
        ~Answer() { OPENSSL_cleanse(result.key.data(), size_t(result.key.size())); }
        Lookup result;
        std::string problem;
    };
    auto answer = std::make_shared<Answer>();
    const bool ended = runOffTheGuiThread([answer, profileSalt] {
        GError* error = nullptr;
        gchar* text = secret_password_lookup_sync(keySchema(), nullptr, &error, "profile", profileSalt.constData(),
                                                  static_cast<const char*>(nullptr));
        if (error) {
            answer->problem = takeError("lookup", error);
            return;
        }
        if (!text) {
            answer->result.status = Status::Missing;
            return;
        }
        QByteArray encoded(text);
        secret_password_free(text);
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        OPENSSL_cleanse(encoded.data(), size_t(encoded.size()));
        // Something else under our name: neither used nor written over.
        if (!decoded) {
            answer->problem = "Secret Service: the stored key is damaged";
            return;
        }
        answer->result.key = *decoded;
        answer->result.status = Status::Found;
    });
    if (!ended) {
        writeDebugLog(noAnswer("lookup"));
        return Lookup();
    }
    if (!answer->problem.empty())
        writeDebugLog(answer->problem);
    return std::move(answer->result);
}

bool SecretServiceKey::store(const QByteArray& profileSalt, const QByteArray& key)
{
    if (!sessionBusExists())
        return false;
    // The call's own: one that answers after the deadline writes here still.
    struct Answer {
        bool stored = false;
        std::string problem;
    };
    auto answer = std::make_shared<Answer>();
    const bool ended = runOffTheGuiThread([answer, profileSalt, key] {
        QByteArray encoded = key.toBase64();
        GError* error = nullptr;
        answer->stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
            "Ardvane stored passwords key", encoded.constData(), nullptr, &error, "profile", profileSalt.constData(),
            static_cast<const char*>(nullptr));
        OPENSSL_cleanse(encoded.data(), size_t(encoded.size()));
        if (error) {
            answer->problem = takeError("store", error);
            answer->stored = false;
        }
    });
    if (!ended) {
        writeDebugLog(noAnswer("store"));
        return false;
    }
    if (!answer->problem.empty())
        writeDebugLog(answer->problem);
    return answer->stored;
}
