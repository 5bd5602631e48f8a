// Requests on paths (make, rename, link, remove, permissions, names), laid
// down and answered on the handle's own path rather than by the library's
// calls, which wait with no deadline and without giving the connection's
// terminals their turn. Servers of other protocol versions than 3 lay their
// fields out otherwise and go through the library.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"

namespace {

void appendPath(std::string& request, const QString& path)
{
    const QByteArray name = path.toUtf8();
    SftpWire::appendString(request, name.constData(), size_t(name.size()));
}

// Attributes that set the permissions only.
void appendMode(std::string& request, uint32_t mode)
{
    // The flags say which attributes follow, so the mode must come right after them and nothing
    // else may.
    SftpWire::appendUint32(request, SSH_FILEXFER_ATTR_PERMISSIONS);
    SftpWire::appendUint32(request, mode);
}

// Takes over a text the library allocated: it is copied first, then freed with the library's own
// call. Callers check for null before.
QString ownLibraryText(char* text)
{
    const QString result = QString::fromUtf8(text);
    ssh_string_free_char(text);
    return result;
}

} // namespace

// Starts a request with its type and first path. Length and id are not part of it, here or in the
// other requests given to ask; a method that needs more fields appends them.
std::string SftpHandle::pathRequest(uint8_t type, const QString& path)
{
    std::string request(1, char(type));
    appendPath(request, path);
    return request;
}

// Returns the server's status code, or -1 when the answer is late. Protocol codes are never
// negative, so callers tell the two apart by the sign.
int SftpHandle::askStatus(const std::string& request, int waitMs)
{
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: return -1;
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    const int status = statusOf(answer);
    // Leaves the code where sftp_get_error looks, as after one of the library's own calls.
    sftp_->errnum = status;
    return status;
}

// True means done and false means late; a refusal throws, so false is never a refusal.
bool SftpHandle::askDone(const std::string& request, int waitMs)
{
    const int status = askStatus(request, waitMs);
    if (status > SSH_FX_OK)
        throw Ssh::SftpException(status, Ssh::sftpStatusText(status));
    return status == SSH_FX_OK;
}

// Serves both path lookups, since the server answers each with a list of names, of which the first
// is taken. A null string means the answer is late.
QString SftpHandle::askName(const std::string& request, int waitMs)
{
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: return QString();
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    const uint8_t type = uint8_t(answer[0]);
    if (type == SSH_FXP_STATUS && answer.size() >= 9)
        throwRefusal(statusOf(answer));
    // The count, then the first name's length and bytes.
    if (type != SSH_FXP_NAME || answer.size() < 13 || SftpWire::getUint32(&answer[5]) < 1)
        throwBadAnswer();
    // The 13 bytes before the name are the type, the id, the count and this length. Whatever
    // follows the name is left unread.
    const uint32_t length = SftpWire::getUint32(&answer[9]);
    if (answer.size() - 13 < length)
        throwBadAnswer();
    return QString::fromUtf8(answer.data() + 13, int(length));
}

QString SftpHandle::sftpCanonicalizePath(const QString& path, int waitMs)
{
    // Cleared before anything can return, so that afterwards it speaks of this call and not of an
    // earlier one.
    late_ = false;
    if (!alive())
        return QString();
    if (sftp_->version != 3) {
        // The library reads the channel itself here and would meet answers to reads sent ahead.
        // waitMs has no effect on this way.
        dropReadAhead();
        char* text = sftp_canonicalize_path(sftp_, path.toUtf8().constData());
        return text ? ownLibraryText(text) : sftpFailure(QString());
    }
    return askName(pathRequest(SSH_FXP_REALPATH, path), waitMs);
}

QString SftpHandle::sftpReadlink(const QString& path, int waitMs)
{
    late_ = false;
    if (!alive())
        return QString();
    if (sftp_->version != 3) {
        dropReadAhead();
        char* text = sftp_readlink(sftp_, path.toUtf8().constData());
        return text ? ownLibraryText(text) : sftpFailure(QString());
    }
    return askName(pathRequest(SSH_FXP_READLINK, path), waitMs);
}

bool SftpHandle::sftpChmod(const QString& path, uint32_t mode, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        return sftp_chmod(sftp_, path.toUtf8().constData(), mode) == 0 || sftpFailure(false);
    }
    // The mode goes out as the sole attribute, so size, owner and times are not part of the
    // request.
    std::string request = pathRequest(SSH_FXP_SETSTAT, path);
    appendMode(request, mode);
    return askDone(request, waitMs);
}

// False covers two outcomes that a caller has to tell apart: the path exists already, with that
// code left in errnum, or an answer is late, with late_ set. Other refusals throw.
bool SftpHandle::sftpMkdir(const QString& path, uint32_t mode, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        if (sftp_mkdir(sftp_, path.toUtf8().constData(), mode) == 0)
            return true;
        // An existing path is reported by false here too, so both ways look the same to the
        // caller.
        return sftp_get_error(sftp_) == SSH_FX_FILE_ALREADY_EXISTS ? false : sftpFailure(false);
    }
    std::string request = pathRequest(SSH_FXP_MKDIR, path);
    appendMode(request, mode);
    const int status = askStatus(request, waitMs);
    // Success and a late answer end here; what goes on below is a refusal with a positive code.
    if (status == SSH_FX_OK || status < 0)
        return status == SSH_FX_OK;
    // Servers of this version tell an existing path by a plain failure:
    // whether something is there tells it apart from a refusal.
    if (status == SSH_FX_FAILURE) {
        sftp_attributes there = nullptr;
        // If the lookup fails, what counts is still the refusal of the mkdir, which is thrown at
        // the end.
        try {
            there = sftpLstat(path, waitMs);
        } catch (const Ssh::SftpException&) {
        }
        if (there) {
            // The attributes belong to this method and only their presence matters. The error code
            // is set afterwards, as the lookup may have left its own.
            sftp_attributes_free(there);
            sftp_->errnum = SSH_FX_FILE_ALREADY_EXISTS;
            return false;
        }
        // Late here too: the same call asks both again.
        if (late_)
            return false;
        // Nothing was found, so the lookup's code gives way to that of the mkdir before it is
        // thrown.
        sftp_->errnum = status;
    }
    throw Ssh::SftpException(status, Ssh::sftpStatusText(status));
}

bool SftpHandle::sftpSymlink(const QString& linkPath, const QString& target, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        // The library's call takes the target before the link, the reverse of this method's
        // parameters.
        return sftp_symlink(sftp_, target.toUtf8().constData(), linkPath.toUtf8().constData()) == 0
            || sftpFailure(false);
    }
    // The most common server reads the two paths the other way round from
    // the protocol's text (the target first), and so do its clients.
    const bool targetFirst = ssh_get_openssh_version(session_) != 0;
    std::string request(1, char(SSH_FXP_SYMLINK));
    appendPath(request, targetFirst ? target : linkPath);
    appendPath(request, targetFirst ? linkPath : target);
    return askDone(request, waitMs);
}

bool SftpHandle::sftpRename(const QString& oldPath, const QString& newPath, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        return sftp_rename(sftp_, oldPath.toUtf8().constData(), newPath.toUtf8().constData()) == 0
            || sftpFailure(false);
    }
    // The order tells source from destination: the old path goes first, then the new one.
    std::string request = pathRequest(SSH_FXP_RENAME, oldPath);
    appendPath(request, newPath);
    return askDone(request, waitMs);
}

bool SftpHandle::sftpRmdir(const QString& path, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        return sftp_rmdir(sftp_, path.toUtf8().constData()) == 0 || sftpFailure(false);
    }
    // Directories have a request of their own; sftpUnlink sends the one for files.
    return askDone(pathRequest(SSH_FXP_RMDIR, path), waitMs);
}

bool SftpHandle::sftpUnlink(const QString& path, int waitMs)
{
    late_ = false;
    if (!alive())
        return false;
    if (sftp_->version != 3) {
        dropReadAhead();
        return sftp_unlink(sftp_, path.toUtf8().constData()) == 0 || sftpFailure(false);
    }
    // A missing file is a refusal like any other and throws, so a caller that doesn't mind has to
    // catch it.
    return askDone(pathRequest(SSH_FXP_REMOVE, path), waitMs);
}
