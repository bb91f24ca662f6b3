// An open C file that closes itself whichever way its owner ends, an
// exception included.
#pragma once
#include <cstdio>
#include <memory>

struct TFileCloser {
    void operator()(FILE* file) const
    {
        if (file) fclose(file);
    }
};
using TFileHandle = std::unique_ptr<FILE, TFileCloser>;
