// Files and directories: access checks, status, deletion, unique names,
// directory listings.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/os_internal.h"

namespace {

struct UniqueNames {
  // The letters of the target platform's first candidates ("a" + this
  // count) that os_reserve_unique_name has tried, over the whole process.
  int process_number_letters_tried = 0;
};
UniqueNames unique_names;

}  // namespace

void os_reset_unique_names() { unique_names = {}; }

bool os_can_read(const char *path) {
  NativePath native(path);
  return access(native.text, R_OK) == 0;
}

bool os_can_execute(const char *path) {
  NativePath native(path);
  struct stat st;
  if (!read_status(native, STATUS_OF_TARGET, &st)) {
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = EACCES;
    return false;
  }
  return access(native.text, X_OK) == 0;
}

bool os_can_use_directory(const char *path) {
  NativePath native(path);
  // An executable regular file passes the access check too; only a directory
  // can hold temporary files.
  struct stat st;
  if (!read_status(native, STATUS_OF_TARGET, &st)) {
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // A directory that has been removed (the working directory, typically)
  // still passes the access check, but nothing can be created in it.
  if (st.st_nlink == 0) {
    errno = ENOENT;
    return false;
  }
  return access(native.text, R_OK | W_OK | X_OK) == 0;
}

bool os_name_exists(const char *path, NameForm form) {
  struct stat st;
  return read_status(NativePath(path, form), STATUS_OF_NAME_ITSELF, &st);
}

bool os_file_status(const char *path, FileStatus *status) {
  struct stat st;
  if (!read_status(NativePath(path), STATUS_OF_TARGET, &st)) {
    return false;
  }
  status->size = static_cast<uint64_t>(st.st_size);
  status->is_regular = S_ISREG(st.st_mode);
  status->is_directory = S_ISDIR(st.st_mode);
  return true;
}

bool os_is_regular_file_itself(const char *path, NameForm form) {
  struct stat st;
  return read_status(NativePath(path, form), STATUS_OF_NAME_ITSELF, &st) && S_ISREG(st.st_mode);
}

bool os_file_identity(const char *path, FileIdentity *identity) {
  struct stat st;
  if (!read_status(NativePath(path), STATUS_OF_TARGET, &st)) {
    return false;
  }
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  identity->is_regular = S_ISREG(st.st_mode);
  return true;
}

bool os_standard_input_identity(FileIdentity *identity) {
  struct stat st;
  if (fstat(0, &st) != 0) {
    return false;
  }
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  identity->is_regular = S_ISREG(st.st_mode);
  return true;
}

std::string os_current_directory() {
  const char *pwd = os_getenv("PWD");
  struct stat here;
  struct stat named;
  if (pwd && pwd[0] == '/' && stat(".", &here) == 0 && stat(pwd, &named) == 0 &&
      here.st_dev == named.st_dev && here.st_ino == named.st_ino) {
    return pwd;
  }
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::string();
    }
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

bool os_delete_file(const char *path, NameForm form) {
  NativePath native(path, form);
  return system_calls.unlink(native.text) == 0;
}

namespace {

bool create_exclusively(const char *native) {
  int fd;
  do {
    fd = system_calls.open(native, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

bool os_reserve_name(const char *path, NameForm form) {
  return create_exclusively(NativePath(path, form).text);
}

namespace {

// Fills the buffer from the system's random source: getrandom, or
// /dev/urandom where that call is missing or its pool is not ready yet.
// False, with the error code set, when neither gives the bytes.
bool fill_random(unsigned char *buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(buffer + filled, size - filled, GRND_NONBLOCK);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (filled == size) {
    return true;
  }
  int fd = system_calls.open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) {
    return false;
  }
  while (filled < size) {
    ssize_t got = system_calls.read(fd, buffer + filled, size - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      int saved = got < 0 ? errno : EIO;
      close(fd);
      errno = saved;
      return false;
    }
  }
  close(fd);
  return true;
}

// Six letters and digits, each of the 62 equally likely (bytes from 248 up
// are dropped, so that none is favoured).
bool random_name_characters(char *x) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr unsigned ALPHABET_SIZE = sizeof alphabet - 1;
  constexpr unsigned USABLE = 256 / ALPHABET_SIZE * ALPHABET_SIZE;
  int placed = 0;
  while (placed < 6) {
    unsigned char bytes[16];
    if (!fill_random(bytes, sizeof bytes)) {
      return false;
    }
    for (unsigned char byte : bytes) {
      if (byte < USABLE && placed < 6) {
        x[placed++] = alphabet[byte % ALPHABET_SIZE];
      }
    }
  }
  return true;
}

// The target platform's form of the six characters: the letter "a" +
// letter, then the last five digits of the process number.
void format_process_number_candidate(char *x, int letter) {
  unsigned long digits = static_cast<unsigned long>(os_process_id()) % 100000;
  x[0] = static_cast<char>('a' + letter);
  for (int i = 5; i >= 1; --i) {
    x[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
}

// The six X's at the end of a template, or null (EINVAL) when it has none.
char *template_characters(char *name_template) {
  std::size_t n = std::strlen(name_template);
  if (n < 6 || std::strcmp(name_template + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  return name_template + n - 6;
}

}  // namespace

bool os_choose_unique_name(char *name_template) {
  char *x = template_characters(name_template);
  if (!x) {
    return false;
  }
  for (int letter = 0; letter < 26; ++letter) {
    format_process_number_candidate(x, letter);
    if (!os_name_exists(name_template)) {
      return true;
    }
  }
  errno = EEXIST;
  return false;
}

bool os_reserve_unique_name(char *name_template, bool free_as_is_too) {
  char *x = template_characters(name_template);
  if (!x) {
    return false;
  }
  bool two_forms = free_as_is_too && PATHS_TRANSLATED && std::strchr(name_template, '\\');
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (attempt == 0 && unique_names.process_number_letters_tried < 26) {
      // The target platform's form: a letter, then the process number's
      // last five digits. Anybody can compute these, so only the first
      // candidate of a call has this form, and each letter is tried once.
      format_process_number_candidate(x, unique_names.process_number_letters_tried++);
    } else if (!random_name_characters(x)) {
      return false;
    }
    NativePath native(name_template);
    if (!create_exclusively(native.text)) {
      if (errno != EEXIST) {
        return false;
      }
      continue;
    }
    if (!two_forms || !os_name_exists(name_template, NAME_AS_IS)) {
      return true;
    }
    // Somebody has the name as it stands: this candidate is no good.
    system_calls.unlink(native.text);
  }
  errno = EEXIST;
  return false;
}

bool os_list_directory(const char *directory, DirectoryVisitor visit, void *context) {
  NativePath native(*directory ? directory : ".");
  DIR *dir = system_calls.opendir(native.text);
  if (!dir) {
    return false;
  }
  while (struct dirent *entry = readdir(dir)) {
    if (!visit(entry->d_name, context)) {
      break;
    }
  }
  closedir(dir);
  return true;
}

bool os_keeps_name_case(const char *directory) {
  NativePath native(*directory ? directory : ".");
  struct statfs fs;
  if (statfs(native.text, &fs) != 0) {
    return true;
  }
  constexpr long FAT_MAGIC = 0x4d44;  // FAT and VFAT
  constexpr long ISO9660_MAGIC = 0x9660;
  return fs.f_type != FAT_MAGIC && fs.f_type != ISO9660_MAGIC;
}
