// A small child program for the process tests.
//   emit out|err|both <count>  write the test pattern to standard output, standard
//                              error, or both in alternating slices
//   args <a>...                write argv[0] and then each argument, each followed by NUL
//   fds                        write the numbers of this process's open descriptors
//   run-child <seconds>        run `sleep <seconds>` through the process runner and
//                              print the sleeping child's process id as soon as it is known
//   run-family <seconds>       run a shell through the process runner that starts
//                              `sleep <seconds>` in the background and waits for it;
//                              print the sleeper's process id, then the shell's

#include "NimbProcessRunner.h"
#include "ProcessTestPattern.h"

#include <QUrl>

#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

int emitPattern(const char *stream, qsizetype count)
{
    const QByteArray bytes = processTestPattern(count);
    const bool both = std::strcmp(stream, "both") == 0;
    const int single = std::strcmp(stream, "err") == 0 ? 2 : 1;
    constexpr qsizetype slice = 4096;
    for (qsizetype at = 0; at < bytes.size(); at += slice) {
        const size_t size = size_t(std::min(slice, bytes.size() - at));
        if (both) {
            if (!writeAll(1, bytes.constData() + at, size) || !writeAll(2, bytes.constData() + at, size))
                return 1;
        } else if (!writeAll(single, bytes.constData() + at, size)) {
            return 1;
        }
    }
    return 0;
}

int listDescriptors()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 1;
    const int own = ::dirfd(folder);
    std::string text;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own)
            continue;
        if (!text.empty())
            text += ' ';
        text += entry->d_name;
    }
    ::closedir(folder);
    text += '\n';
    return writeAll(1, text.data(), text.size()) ? 0 : 1;
}

int runScript(const QString &script)
{
    NimbProcessRunner::run(QUrl::fromLocalFile(QStringLiteral("/bin/sh")), {QStringLiteral("-c"), script},
                           std::nullopt, std::nullopt, false, nullptr, [](const QString &text) {
                               const QByteArray bytes = text.toUtf8();
                               writeAll(1, bytes.constData(), size_t(bytes.size()));
                           });
    return 0;
}

int runChild(const char *seconds)
{
    return runScript(QStringLiteral("echo $$; exec sleep ") + QString::fromUtf8(seconds));
}

int runFamily(const char *seconds)
{
    return runScript(QStringLiteral("sleep ") + QString::fromUtf8(seconds) + QStringLiteral(" & echo $!; echo $$; wait"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 4 && std::strcmp(argv[1], "emit") == 0)
        return emitPattern(argv[2], std::atoll(argv[3]));
    if (argc >= 2 && std::strcmp(argv[1], "args") == 0) {
        if (!writeAll(1, argv[0], std::strlen(argv[0]) + 1))
            return 1;
        for (int i = 2; i < argc; ++i) {
            if (!writeAll(1, argv[i], std::strlen(argv[i]) + 1))
                return 1;
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "fds") == 0)
        return listDescriptors();
    if (argc >= 3 && std::strcmp(argv[1], "run-child") == 0)
        return runChild(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "run-family") == 0)
        return runFamily(argv[2]);
    std::fputs("usage: nimb_process_helper emit|args|fds|run-child|run-family ...\n", ::stderr);
    return 64;
}
