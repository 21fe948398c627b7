#pragma once

#include <QByteArray>
#include <QString>

// A terminal device's input read through a descriptor of the program's own, apart from the
// one its writer holds: the program decides when it is watched and when it is read. Opened
// before the writer, which may then take the device for itself alone. The line's settings
// (speed, raw mode) are the device's and set through the writer; the receiver is switched on
// here.
class DeviceInput
{
public:
    DeviceInput() = default;
    ~DeviceInput();
    DeviceInput(const DeviceInput &) = delete;
    DeviceInput &operator=(const DeviceInput &) = delete;

    // Opens `path` for reading, without waiting and without becoming its controlling terminal.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    enum class Read { Some, Nothing, Gone };
    // Appends everything the system holds to `to`, without waiting. Gone once the device has
    // hung up or failed and nothing it sent before is left to read.
    Read readInto(QByteArray &to);
    // Waits up to `msecs` for input, serving no events: whether any (or a hang-up) came.
    bool waitForInput(int msecs) const;

private:
    int m_fd = -1;
};
