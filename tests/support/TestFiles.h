// Temporary folders and small files for tests.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A fresh folder under /tmp, removed with everything in it on destruction.
class TTemporaryFolder {
public:
    TTemporaryFolder();
    ~TTemporaryFolder();
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

void WriteTextFile(const std::string& path, const std::string& text);
void WriteBinaryFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeFolders(const std::string& path);
// A FIFO (named pipe) at path; false where the platform keeps none in its
// file system (Windows), so the caller leaves that case out.
bool MakeFifo(const std::string& path);
// How many requests with this "NETFNLUN CMD" a bmcsim trace file holds.
size_t CountServedRequests(const std::string& traceFile, const std::string& command);
