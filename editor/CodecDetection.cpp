// Detection of a sample's encoding by the character-set detector library.
#include "editor/TextEncodings.h"

#include <QTextCodec>

#include <uchardet/uchardet.h>

#include <memory>

namespace Encoding {

namespace {

struct DetectorRelease {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

} // namespace

QTextCodec* detectCodec(const QByteArray& sample, QTextCodec* defaultCodec)
{
    if (sample.isEmpty())
        return defaultCodec ? defaultCodec : codecForName("SYSTEM");
    // The detector needs about a kilobyte to be sure; a short sample is shown
    // to it several times rather than alone.
    constexpr int kWanted = 1024;
    QByteArray data = sample;
    if (sample.size() < kWanted)
        data = sample.repeated(std::max(kWanted / sample.size(), 2));
    std::unique_ptr<struct uchardet, DetectorRelease> detector(uchardet_new());
    if (!detector || uchardet_handle_data(detector.get(), data.constData(), static_cast<size_t>(data.size())) != 0)
        return defaultCodec ? defaultCodec : codecForName("SYSTEM");
    uchardet_data_end(detector.get());
    const char* reported = uchardet_get_charset(detector.get());
    QByteArray name = reported ? QByteArray(reported) : QByteArray();
    // The detector names a marked UTF-16 or UTF-32 text without its byte
    // order; the mark tells it, and so the mark is known to be one.
    const QByteArray upper = name.toUpper();
    if (upper == "UTF-16" || upper == "UTF-32") {
        for (const char* candidate : {"UTF-32LE", "UTF-32BE", "UTF-16LE", "UTF-16BE"}) {
            if (QByteArray(candidate).startsWith(upper) && sample.startsWith(bomForCodecName(candidate))) {
                name = candidate;
                break;
            }
        }
    }
    if (defaultCodec && name.compare("ASCII", Qt::CaseInsensitive) == 0)
        return defaultCodec;
    return codecForName(name);
}

} // namespace Encoding
