#include "platform/DeviceInput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

DeviceInput::~DeviceInput()
{
    close();
}

bool DeviceInput::open(const QString &path)
{
    close();
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    // A line whose receiver was left off by an earlier user would bring nothing.
    termios settings{};
    if (::tcgetattr(m_fd, &settings) == 0 && !(settings.c_cflag & CREAD)) {
        settings.c_cflag |= CREAD;
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    return true;
}

void DeviceInput::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

DeviceInput::Read DeviceInput::readInto(QByteArray &to)
{
    if (m_fd < 0)
        return Read::Gone;
    char block[4096];
    bool some = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, block, sizeof block);
        if (got > 0) {
            to.append(block, got);
            some = true;
            // A shorter read took all there was.
            if (size_t(got) < sizeof block)
                return Read::Some;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A pseudo-terminal whose other side closed, an adapter pulled: what came before its
        // going is handed out first; the next read says it went.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return some ? Read::Some : Read::Gone;
        break;
    }
    if (some)
        return Read::Some;
    // Nothing to read: a terminal that hung up says so only when asked.
    pollfd watched{m_fd, POLLIN, 0};
    if (::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return Read::Gone;
    return Read::Nothing;
}

bool DeviceInput::waitForInput(int msecs) const
{
    if (m_fd < 0)
        return false;
    pollfd watched{m_fd, POLLIN, 0};
    int result;
    do
        result = ::poll(&watched, 1, std::max(msecs, 0));
    while (result < 0 && errno == EINTR);
    return result > 0;
}
