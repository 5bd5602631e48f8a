// Folder listings. The library hands every listed name out as a C string,
// which ends at the first NUL a server put into the name: such an entry
// would be shown and acted on under another name. The entries are fetched
// here, their names kept whole, and handed to the library for the rest.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"

namespace {

// One string field at the position, which then stands after it; false when
// the packet ends inside it.
bool takeString(const std::string& packet, size_t& at, std::string* into = nullptr)
{
    if (packet.size() - at < 4)
        return false;
    const uint32_t length = SftpWire::getUint32(&packet[at]);
    if (packet.size() - at - 4 < length)
        return false;
    if (into)
        into->assign(packet, at + 4, length);
    at += 4 + size_t(length);
    return true;
}

bool skipBytes(const std::string& packet, size_t& at, size_t count)
{
    if (packet.size() - at < count)
        return false;
    at += count;
    return true;
}

// The attributes (protocol version 3) that follow a listed name.
bool skipAttributes(const std::string& packet, size_t& at)
{
    if (packet.size() - at < 4)
        return false;
    const uint32_t flags = SftpWire::getUint32(&packet[at]);
    at += 4;
    if ((flags & SSH_FILEXFER_ATTR_SIZE) && !skipBytes(packet, at, 8))
        return false;
    if ((flags & SSH_FILEXFER_ATTR_UIDGID) && !skipBytes(packet, at, 8))
        return false;
    if ((flags & SSH_FILEXFER_ATTR_PERMISSIONS) && !skipBytes(packet, at, 4))
        return false;
    if ((flags & SSH_FILEXFER_ATTR_ACMODTIME) && !skipBytes(packet, at, 8))
        return false;
    if (flags & SSH_FILEXFER_ATTR_EXTENDED) {
        if (packet.size() - at < 4)
            return false;
        const uint32_t count = SftpWire::getUint32(&packet[at]);
        at += 4;
        for (uint32_t i = 0; i < count; ++i) {
            if (!takeString(packet, at) || !takeString(packet, at))
                return false;
        }
    }
    return true;
}

[[noreturn]] void throwGarbage()
{
    throw Ssh::SftpException(SSH_FX_BAD_MESSAGE, Ssh::sftpStatusText(SSH_FX_BAD_MESSAGE));
}

} // namespace

sftp_attributes SftpHandle::readSftpDir(sftp_dir dir, QByteArray* name, int waitMs)
{
    late_ = false;
    if (!alive() || !dir)
        return nullptr;
    if (sftp_->version != 3) {
        dropReadAhead();
        // Names of other versions' listings are not read here.
        sftp_attributes entry = sftp_readdir(sftp_, dir);
        if (!entry && sftp_get_error(sftp_) != SSH_FX_EOF)
            throwSftpError();
        if (entry && name)
            *name = QByteArray(entry->name ? entry->name : "");
        return entry;
    }
    if (!dir->buffer && !dir->eof && !fetchSftpDirEntries(dir, waitMs))
        return nullptr;
    if (!dir->buffer)
        return nullptr;
    sftp_attributes entry = sftp_readdir(sftp_, dir);
    if (!entry)
        throwSftpError();
    std::deque<QByteArray>& names = dirNames_[dir];
    if (name)
        *name = names.empty() ? QByteArray(entry->name ? entry->name : "") : names.front();
    if (!names.empty())
        names.pop_front();
    return entry;
}

std::string SftpHandle::readDirRequest(sftp_dir dir)
{
    std::string request(1, char(SSH_FXP_READDIR));
    SftpWire::appendString(
        request, static_cast<const char*>(ssh_string_data(dir->handle)), ssh_string_len(dir->handle));
    return request;
}

bool SftpHandle::sftpDirReadLost(sftp_dir dir) const
{
    return dir && dir == lateDirRead_ && dir->handle && askedRequest_ != readDirRequest(dir);
}

bool SftpHandle::fetchSftpDirEntries(sftp_dir dir, int waitMs)
{
    const std::string request = readDirRequest(dir);
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: lateDirRead_ = dir; return false;
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    if (lateDirRead_ == dir)
        lateDirRead_ = nullptr;
    if (answer.size() < 9)
        throwGarbage();
    const uint32_t value = SftpWire::getUint32(&answer[5]);
    if (uint8_t(answer[0]) == SSH_FXP_STATUS) {
        if (value == SSH_FX_EOF) {
            dir->eof = 1;
            return true;
        }
        throwRefusal(int(value));
    }
    if (uint8_t(answer[0]) != SSH_FXP_NAME)
        throwGarbage();
    // An empty batch is the end: asking again could go on for ever.
    if (value == 0) {
        dir->eof = 1;
        return true;
    }
    std::deque<QByteArray> names;
    size_t at = 9;
    for (uint32_t i = 0; i < value; ++i) {
        std::string whole;
        if (!takeString(answer, at, &whole) || !takeString(answer, at) || !skipAttributes(answer, at))
            throwGarbage();
        names.push_back(QByteArray::fromStdString(whole));
    }
    ssh_buffer entries = ssh_buffer_new();
    if (!entries || ssh_buffer_add_data(entries, answer.data() + 9, uint32_t(answer.size() - 9)) != 0) {
        if (entries)
            ssh_buffer_free(entries);
        throw Ssh::SftpException(SSH_FX_FAILURE, "out of memory");
    }
    dir->buffer = entries;
    dir->count = value;
    dirNames_[dir] = std::move(names);
    return true;
}
