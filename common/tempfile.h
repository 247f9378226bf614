#pragma once

// A working file of one call under a name no other call has (MakeTempName in
// the system's temporary folder), removed when the object ends, whichever way
// the call leaves. Two calls at once never share or delete each other's file.

#include <string>
#include <string_view>

namespace seal {

class TempFile {
public:
    explicit TempFile(std::string_view prefix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace seal
