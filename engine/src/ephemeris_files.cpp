// The Swiss Ephemeris reads its files through stdio, seeking before almost
// every read; each of those seeks and reads is a system call, about a
// hundred and fifty for a day's search, and the engine is started anew for
// every chart. The link routes the library's fopen here (--wrap=fopen): an
// ephemeris file opened for reading becomes a stream over a read-only
// mapping of the file, so its seeks and reads stay in memory and only the
// pages the library reaches are read in. Every other file is opened as
// usual.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

namespace {

struct Mapped {
    const char* data;
    std::size_t size;
    std::size_t position;
};

ssize_t read_mapped(void* cookie, char* buffer, std::size_t size) {
    auto* file = static_cast<Mapped*>(cookie);
    const std::size_t left = file->position < file->size ? file->size - file->position : 0;
    const std::size_t n = size < left ? size : left;
    std::memcpy(buffer, file->data + file->position, n);
    file->position += n;
    return static_cast<ssize_t>(n);
}

int seek_mapped(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<Mapped*>(cookie);
    off64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<off64_t>(file->position); break;
    case SEEK_END: base = static_cast<off64_t>(file->size); break;
    default: errno = EINVAL; return -1;
    }
    const off64_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    file->position = static_cast<std::size_t>(target);
    *offset = target;
    return 0;
}

int close_mapped(void* cookie) {
    auto* file = static_cast<Mapped*>(cookie);
    if (file->size > 0)
        ::munmap(const_cast<char*>(file->data), file->size);
    delete file;
    return 0;
}

bool ephemeris_file(std::string_view path) { return path.ends_with(".se1"); }

} // namespace

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
    const bool reading = mode && (std::string_view(mode) == "rb" || std::string_view(mode) == "r");
    if (!path || !reading || !ephemeris_file(path))
        return __real_fopen(path, mode);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr; // errno as open left it, as fopen would
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int saved = errno;
        ::close(fd);
        errno = saved != 0 ? saved : EINVAL;
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* data = nullptr;
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            // A file that cannot be mapped is read as usual.
            ::close(fd);
            return __real_fopen(path, mode);
        }
    }
    ::close(fd);
    auto* file = new (std::nothrow) Mapped{static_cast<const char*>(data), size, 0};
    std::FILE* stream = file ? ::fopencookie(file, "r", {read_mapped, nullptr, seek_mapped, close_mapped}) : nullptr;
    if (!stream) {
        if (file)
            close_mapped(file);
        else if (data)
            ::munmap(data, size);
        errno = ENOMEM;
        return nullptr;
    }
    return stream;
}
