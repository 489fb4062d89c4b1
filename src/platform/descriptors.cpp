// The standard descriptors the driver starts with.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/os.h"

namespace {
struct StandardDescriptors {
  bool output_closed_at_start = false;
};
StandardDescriptors standard_descriptors;
}  // namespace

bool os_standard_output_was_closed() { return standard_descriptors.output_closed_at_start; }

void os_reset_standard_descriptors() { standard_descriptors = {}; }

bool os_standard_error_is_terminal() { return isatty(2) == 1; }

void os_ensure_standard_descriptors() {
  // One poll tells which of the three may be closed (POLLNVAL), without
  // waiting; as a descriptor opened with O_PATH reports POLLNVAL as well, each
  // one it names is asked once more. Should poll fail, all three are.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((!polled || (standard[fd].revents & POLLNVAL)) && fcntl(fd, F_GETFD) == -1 &&
        errno == EBADF) {
      if (fd == 1) {
        standard_descriptors.output_closed_at_start = true;
      }
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}
