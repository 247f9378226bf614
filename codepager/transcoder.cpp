#include "codepager/transcoder.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace seal::codepager {
namespace {

// Text passes through UTF-32LE between a decoder and an encoder. A direct
// iconv conversion stops with the same error for a byte the source does not
// define and for a character the destination cannot hold; split in two, each
// converter tells us exactly which character to replace and where to resume.
constexpr const char* kPivotEncoding = "UTF-32LE";
constexpr std::size_t kPivotUnit = 4;
constexpr std::array<char, kPivotUnit> kPivotQuestionMark{'?', 0, 0, 0};
// Decoded characters per round; bounds memory when only a prefix is kept.
constexpr std::size_t kPivotBytes = 4096 * kPivotUnit;
constexpr std::size_t kFirstOutputBytes = 256;

// UTF-16LE, never plain UTF-16: iconv writes a byte-order mark for that one.
const char* iconvName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Cp1253: return "CP1253";
    case Encoding::Cp737: return "CP737";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf7: return "UTF-7";
    case Encoding::Utf16le: return "UTF-16LE";
    case Encoding::Ascii: return "ASCII";
    }
    throw TranscodeError("unknown encoding");
}

// How many bytes to skip past an invalid source sequence: a whole code unit,
// so UTF-16 text stays aligned after a lone surrogate.
std::size_t sourceUnit(Encoding from) {
    return from == Encoding::Utf16le ? 2 : 1;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {
        if (descriptor_ == invalid()) {
            throw TranscodeError(std::string("no conversion from ") + from + " to " + to);
        }
    }
    ~Iconv() { iconv_close(descriptor_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // One iconv call; false when it stopped early, with the reason in errno.
    // A null `in` asks the converter to return to its initial state.
    bool step(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
        return iconv(descriptor_, in, inLeft, out, outLeft) != static_cast<std::size_t>(-1);
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

    iconv_t descriptor_;
};

// Encodes decoded text into a growing output.
class Encoder {
public:
    explicit Encoder(Encoding to) : converter_(iconvName(to), kPivotEncoding) {}

    void encode(char* pivot, std::size_t size) {
        while (size > 0) {
            if (feed(&pivot, &size)) {
                continue;
            }
            // The destination has no form for this character.
            auto mark = kPivotQuestionMark;
            char* markIn = mark.data();
            std::size_t markLeft = mark.size();
            feed(&markIn, &markLeft);
            pivot += kPivotUnit;
            size -= kPivotUnit;
        }
    }

    // Stateful encodings (UTF-7) close an open run here.
    void finish() { feed(nullptr, nullptr); }

    std::size_t size() const { return used_; }

    std::string take(std::size_t limit) {
        out_.resize(std::min(used_, limit));
        return std::move(out_);
    }

private:
    // Converts until the input is used up (true) or a character cannot be
    // encoded (false, *in points at it).
    bool feed(char** in, std::size_t* inLeft) {
        for (;;) {
            if (used_ == out_.size()) {
                grow();
            }
            char* out = out_.data() + used_;
            std::size_t room = out_.size() - used_;
            const bool done = converter_.step(in, inLeft, &out, &room);
            const int error = errno;
            used_ = static_cast<std::size_t>(out - out_.data());
            if (done) {
                return true;
            }
            if (error == E2BIG) {
                grow();
                continue;
            }
            if (error == EILSEQ) {
                return false;
            }
            // EINVAL cannot happen: the pivot holds whole characters only.
            throw TranscodeError("encoder stopped unexpectedly");
        }
    }

    void grow() { out_.resize(std::max(out_.size() * 2, kFirstOutputBytes)); }

    Iconv converter_;
    std::string out_;
    std::size_t used_ = 0;
};

}  // namespace

std::string transcode(Encoding from, Encoding to, std::string_view input, std::size_t limit) {
    Iconv decoder(kPivotEncoding, iconvName(from));
    Encoder encoder(to);
    const std::size_t skip = sourceUnit(from);
    std::vector<char> pivot(kPivotBytes);

    // iconv never writes through its input pointer; the signature is just old.
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    bool finished = false;
    while (!finished && encoder.size() < limit) {
        char* out = pivot.data();
        std::size_t room = pivot.size();
        if (inLeft == 0) {
            decoder.step(nullptr, nullptr, &out, &room);
            finished = true;
        } else if (!decoder.step(&in, &inLeft, &out, &room)) {
            const int error = errno;
            if (error == EILSEQ || error == EINVAL) {
                // With a full pivot the same bytes stop the decoder again
                // next round, after the pivot has been encoded.
                if (room >= kPivotUnit) {
                    out = std::copy(kPivotQuestionMark.begin(), kPivotQuestionMark.end(), out);
                    // EINVAL: the input ends inside a character; it is one
                    // broken character, not one per byte.
                    const std::size_t dropped = error == EINVAL ? inLeft : std::min(skip, inLeft);
                    in += dropped;
                    inLeft -= dropped;
                }
            } else if (error != E2BIG) {
                throw TranscodeError("decoder stopped unexpectedly");
            }
        }
        encoder.encode(pivot.data(), static_cast<std::size_t>(out - pivot.data()));
    }
    if (finished) {
        encoder.finish();
    }
    return encoder.take(limit);
}

}  // namespace seal::codepager
