// kiv_launcher: the least a driver has to do for one compilation. Starts the
// given commands one after the other and waits for each; stops with 1 when one
// fails. Arguments, per command: the number of words that follow it, the
// program's path, argv[0], the arguments; then, after "--remove", the
// temporary files the commands made, which are deleted at the end.
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char **environ;

int main(int argc, char **argv) {
  int i = 1;
  while (i < argc && std::strcmp(argv[i], "--remove") != 0) {
    int words = std::atoi(argv[i]);
    if (words < 2 || i + words >= argc) return 2;
    char *path = argv[i + 1];
    char **child_argv = argv + i + 2;
    // The next command's count word becomes the end of this argv for a while.
    int next = i + words + 1;
    char *next_word = argv[next];
    argv[next] = nullptr;
    pid_t pid;
    int status;
    if (posix_spawn(&pid, path, nullptr, nullptr, child_argv, environ) != 0) return 1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return 1;
    }
    argv[next] = next_word;
    i = next;
  }
  for (++i; i < argc; ++i) unlink(argv[i]);
  return 0;
}
