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

#include <functional>
#include <memory>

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

void runOffTheGuiThread(const std::function<void()>& work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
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
    Lookup result;
    if (!sessionBusExists())
        return result;
    std::string problem;
    keepSecretsOutOfCoreDumps();
    runOffTheGuiThread([&result, &problem, profileSalt] {
        GError* error = nullptr;
        gchar* text = secret_password_lookup_sync(keySchema(), nullptr, &error, "profile", profileSalt.constData(),
                                                  static_cast<const char*>(nullptr));
        if (error) {
            problem = takeError("lookup", error);
            return;
        }
        if (!text) {
            result.status = Status::Missing;
            return;
        }
        QByteArray encoded(text);
        secret_password_free(text);
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        OPENSSL_cleanse(encoded.data(), size_t(encoded.size()));
        // Something else under our name: neither used nor written over.
        if (!decoded) {
            problem = "Secret Service: the stored key is damaged";
            return;
        }
        result.key = *decoded;
        result.status = Status::Found;
    });
    if (!problem.empty())
        writeDebugLog(problem);
    return result;
}

bool SecretServiceKey::store(const QByteArray& profileSalt, const QByteArray& key)
{
    if (!sessionBusExists())
        return false;
    bool stored = false;
    std::string problem;
    runOffTheGuiThread([&stored, &problem, profileSalt, key] {
        QByteArray encoded = key.toBase64();
        GError* error = nullptr;
        stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Ardvane stored passwords key",
                     encoded.constData(), nullptr, &error, "profile", profileSalt.constData(),
                     static_cast<const char*>(nullptr));
        OPENSSL_cleanse(encoded.data(), size_t(encoded.size()));
        if (error) {
            problem = takeError("store", error);
            stored = false;
        }
    });
    if (!problem.empty())
        writeDebugLog(problem);
    return stored;
}
