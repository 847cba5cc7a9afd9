// lumashuf::shuffle_csv, the table shuffle the C++ package installs
// (lumashuf/table.hpp): a whole table file shuffled with a stream, as a
// part of a table that starts at its first row is shuffled: the survey made in the same pass as the shuffle, whose rows
// go to a temporary file that becomes the destination once the survey has
// passed the table. The permutation of a row does not depend on what the
// survey finds, so the one pass writes what lumahost's two passes write.
#include "lumashuf/table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "table/parts.h"
#include "table/row_shuffle.h"
#include "table/stream_rows.h"

namespace lumashuf {
namespace {

namespace table = luma::table;
namespace fs = std::filesystem;

constexpr std::size_t kHeadRead = std::size_t{1} << 16;  // bytes read at a time for the head

[[noreturn]] void throw_errno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), "lumashuf::shuffle_csv: " + what);
}

[[noreturn]] void refuse(const std::string& why) {
  throw std::invalid_argument("lumashuf::shuffle_csv: " + why);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes it, saying whether everything written reached the file system.
  int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

 private:
  int fd_;
};

// The file the name leads to (its links followed), for writing in place of it.
fs::path followed(const fs::path& destination) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(destination, error);
  if (!fs::is_symlink(status)) return destination;
  const fs::path target = fs::weakly_canonical(destination, error);
  if (error) throw_errno(error.value(), "cannot follow the link " + destination.string());
  return target;
}

// A file beside `destination` that becomes it when complete; the temporary
// is removed unless kept.
class Replacement {
 public:
  explicit Replacement(const fs::path& destination) : destination_(followed(destination)) {
    struct stat st;
    mode_t mode = 0666;
    if (::stat(destination_.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) refuse(destination.string() + " is not a regular file");
      mode = st.st_mode & 07777;
    } else {
      const mode_t umask = ::umask(0);
      ::umask(umask);
      mode &= ~umask;
    }
    const fs::path folder = destination_.has_parent_path() ? destination_.parent_path() : fs::path(".");
    std::string leaf = ".";
    leaf += destination_.filename().string();
    leaf += ".XXXXXX.partial";
    std::string name = (folder / leaf).string();
    const int fd = ::mkostemps(name.data(), static_cast<int>(sizeof(".partial") - 1), O_CLOEXEC);
    if (fd < 0) throw_errno(errno, "cannot make a file beside " + destination.string());
    path_ = name;
    fd_ = std::make_unique<Descriptor>(fd);
    if (::fchmod(fd, mode) != 0) throw_errno(errno, "cannot set the mode of " + path_);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    fd_.reset();
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_->get(); }

  void keep() {
    if (const int error = fd_->close()) throw_errno(error, "cannot write " + path_);
    if (::rename(path_.c_str(), destination_.c_str()) != 0)
      throw_errno(errno, "cannot rename " + path_ + " to " + destination_.string());
    kept_ = true;
  }

 private:
  fs::path destination_;
  std::string path_;
  std::unique_ptr<Descriptor> fd_;
  bool kept_ = false;
};

void write_at(int fd, std::string_view bytes, uint64_t offset, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw_errno(n < 0 ? errno : EIO, "cannot write " + name);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
}

// The head of the table and its bytes as written.
std::pair<table::TableHead, std::string> read_head(int fd, const std::string& name) {
  std::string data;
  for (;;) {
    const std::size_t had = data.size();
    data.resize(had + kHeadRead);
    ssize_t n;
    do {
      n = ::pread(fd, data.data() + had, kHeadRead, static_cast<off_t>(had));
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw_errno(errno, "cannot read " + name);
    data.resize(had + static_cast<std::size_t>(n));
    table::TableHead head;
    std::string error;
    switch (table::read_head(data, n == 0, name, &head, &error)) {
      case table::HeadRead::done: data.resize(head.size()); return {std::move(head), std::move(data)};
      case table::HeadRead::failed: refuse(error);
      case table::HeadRead::more: break;
    }
  }
}

}  // namespace

std::uint64_t shuffle_csv(const fs::path& source, const fs::path& destination,
                          std::string_view columns, Stream& stream,
                          const TableShuffleOptions& options) {
  const std::string name = source.string();
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw_errno(errno, "cannot open " + name);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) throw_errno(errno, "cannot read " + name);
  if (!S_ISREG(st.st_mode))
    refuse(name + " is not a regular file: the table is read where it lies (copy a stream "
                  "into a file first)");
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  const auto [head, head_bytes] = read_head(in.get(), name);
  const std::vector<std::string> names = table::column_names(head.text, head.fields);
  const table::ColumnChoice choice = table::choose_columns(names, columns);
  if (!choice.error.empty()) refuse(choice.error);
  std::optional<double> k;
  if (options.k) {
    if (*options.k < 1) refuse("k = 0: RANDPERK chooses at least one value");
    k = static_cast<double>(*options.k);
    if (const std::string why = table::k_error(k, choice.chosen.size()); !why.empty()) refuse(why);
  }

  Replacement out(destination);
  write_at(out.fd(), head_bytes, 0, destination.string());
  // A copy draws, so that a failure leaves the stream where it stood.
  Stream drawn = stream;
  uint64_t rows = 0;
  if (head.size() < size) {
    const table::TablePart whole{head.size(), size, head.rows_start()};
    const table::ShufflePlan unsurveyed = table::Survey(names.size(), choice.chosen, false).plan(k);
    table::Survey survey(names.size(), choice.chosen, !options.text_columns, whole.start);
    table::StreamPermutation permutation(drawn, k);
    table::PartShuffle shuffled;
    std::string error;
    if (!table::shuffle_part(in.get(), whole, unsurveyed, permutation, out.fd(), &shuffled, &error,
                             &survey))
      throw_errno(EIO, error);
    if (survey.fault()) refuse(survey.fault()->message(name));
    if (shuffled.fault) {
      if (shuffled.fault->kind == table::Fault::Kind::refused)
        refuse(shuffled.fault->message(name) + ": " + permutation.refusal());
      refuse(name + " changed while it was read: " + shuffled.fault->message(name));
    }
    if (const std::string why = table::kinds_error(names, survey.plan(k)); !why.empty()) refuse(why);
    rows = shuffled.rows;
  }
  out.keep();
  stream = std::move(drawn);
  return rows;
}

}  // namespace lumashuf
