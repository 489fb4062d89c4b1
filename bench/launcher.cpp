// kiv_launcher: the least a driver has to do for one compilation. Starts the
// given commands one after the other and waits for each; stops with 1 when one
// fails. Arguments, per command: the number of words that follow it, the
// program's path, argv[0], the arguments; then, after "--remove", the
// temporary files the commands made, which are deleted at the end.
//
// Programs are started with posix_spawn, the system's own way; with --vfork
// they are started the way kiv starts them (vfork and execve), which costs
// less, so that kiv's own work can be told apart from how it starts. With
// --reserve the temporary files are first created exclusively (mode 0600),
// as kiv reserves every temporary name before a program may write it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

pid_t start(bool through_vfork, char *path, char **child_argv) {
  pid_t pid = -1;
  if (!through_vfork) {
    return posix_spawn(&pid, path, nullptr, nullptr, child_argv, environ) == 0 ? pid : -1;
  }
  // The launcher catches no signal, so the new process has nothing to reset.
  pid = vfork();
  if (pid == 0) {
    execve(path, child_argv, environ);
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  bool through_vfork = false;
  bool reserve = false;
  for (;; ++i) {
    if (i < argc && std::strcmp(argv[i], "--vfork") == 0) {
      through_vfork = true;
    } else if (i < argc && std::strcmp(argv[i], "--reserve") == 0) {
      reserve = true;
    } else {
      break;
    }
  }
  if (reserve) {
    int at = i;
    while (at < argc && std::strcmp(argv[at], "--remove") != 0) ++at;
    for (++at; at < argc; ++at) {
      int fd = open(argv[at], O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return 1;
      close(fd);
    }
  }
  while (i < argc && std::strcmp(argv[i], "--remove") != 0) {
    int words = std::atoi(argv[i]);
    if (words < 2 || i + words >= argc) return 2;
    char *path = argv[i + 1];
    char **child_argv = argv + i + 2;
    // The next command's count word becomes the end of this argv for a while.
    int next = i + words + 1;
    char *next_word = argv[next];
    argv[next] = nullptr;
    pid_t pid = start(through_vfork, path, child_argv);
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return 1;
    }
    argv[next] = next_word;
    i = next;
  }
  for (++i; i < argc; ++i) unlink(argv[i]);
  return 0;
}
