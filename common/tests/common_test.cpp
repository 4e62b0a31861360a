// The end of every run and the standard descriptors, each in a child
// process (death tests), since both act on the process's own streams. A
// child that takes a branch no program's run takes ends with std::exit,
// which writes the coverage counts (scripts/coverage), not with _Exit.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "descriptors.h"
#include "output.h"
#include "report.h"

namespace {

void write_bytes_to_full_device(long count) {
  if (!std::freopen("/dev/full", "w", stdout))
    std::_Exit(99);
  use_large_output_buffer();
  for (long i = 0; i < count; ++i)
    putc_unlocked('x', stdout);
}

// The sizes a user meets, written out rather than taken from the header:
// standard output's buffer, and the output after which a pipe is widened.
constexpr long kBuffer = 128 * 1024;
constexpr std::size_t kMiB = 1 << 20;

TEST(FinishOutput, FailedWriteIsReportedWithItsReasonWhereverItFails) {
  // Past one buffer the first failure comes mid-output and the buffer it
  // could not write is dropped, so the final flush succeeds; up to a whole
  // buffer it fails only at the final flush.
  for (long count : {1L, kBuffer - 1, kBuffer, kBuffer + 1, 2 * kBuffer + 1}) {
    SCOPED_TRACE(count);
    EXPECT_EXIT(
        {
          write_bytes_to_full_device(count);
          if (output_failed(stdout) != (count > kBuffer))
            std::_Exit(98);  // the buffer was written out before it was full, or held more
          exit_after_output("prog", 0);
        },
        testing::ExitedWithCode(1), "^prog: write error: No space left on device\n$");
  }
}

TEST(FinishOutput, StopsAtTheFirstFailedWrite) {
  EXPECT_EXIT(
      {
        write_bytes_to_full_device(kBuffer + 1);
        stop_if_output_failed("prog");
        std::_Exit(42);  // reading on
      },
      testing::ExitedWithCode(1), "^prog: write error: No space left on device\n$");
  // errno is overwritten between the failed write and the end of the run.
  EXPECT_EXIT(
      {
        write_bytes_to_full_device(kBuffer + 1);
        bool failed = output_failed(stdout);
        errno = EBADF;
        std::_Exit(failed ? finish_output("prog", 0) : 42);
      },
      testing::ExitedWithCode(1), "^prog: write error: No space left on device\n$");
  // A mid-output failure nobody looked at while errno still held its reason
  // is still a write error; its reason is gone, so it is a general one.
  EXPECT_EXIT(
      {
        write_bytes_to_full_device(kBuffer + 1);
        errno = 0;
        exit_after_output("prog", 0);
      },
      testing::ExitedWithCode(1), "^prog: write error: Input/output error\n$");
}

TEST(FinishOutput, KeepsAFailureStatusAndASuccessfulRun) {
  EXPECT_EXIT(
      {
        write_bytes_to_full_device(10);
        std::_Exit(finish_output("prog", 7));
      },
      testing::ExitedWithCode(7), "write error");
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "w", stdout))
          std::_Exit(99);
        std::fputs("fine", stdout);
        stop_if_output_failed("prog");
        std::exit(finish_output("prog", 0) + 20);
      },
      testing::ExitedWithCode(20), "^$");
}

// On a terminal each line shows as it is written, so that it comes in
// order with the messages on standard error; only other output is held in
// the large buffer.
TEST(LargeOutputBuffer, ATerminalKeepsItsLineBuffering) {
  EXPECT_EXIT(
      {
        int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
          std::_Exit(99);
        // Reopened, so that the stream chooses its buffering afresh.
        if (!std::freopen(ptsname(terminal), "w", stdout))
          std::_Exit(99);
        use_large_output_buffer();
        std::fputs("line\n", stdout);
        char shown[16];
        int flags = fcntl(terminal, F_GETFL);
        fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
        ssize_t got = read(terminal, shown, sizeof shown);
        std::_Exit(got > 0 && std::memcmp(shown, "line", 4) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Standard output made a new pipe; returns its reading end.
int pipe_on_standard_output() {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
    std::_Exit(99);
  return ends[0];
}

// True when the pipe is 1 MiB, or the system allows no pipe that size.
bool widened_where_allowed(int pipe_end) {
  if (fcntl(pipe_end, F_GETPIPE_SZ) == 1 << 20)
    return true;
  std::FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r");
  long most = 0;
  return limit == nullptr || std::fscanf(limit, "%ld", &most) != 1 || most < 1 << 20;
}

// A pipe on standard output is widened to 1 MiB (where the system allows a
// pipe that size), anything else is left alone, and errno is kept.
TEST(WidenOutputPipe, APipeIsWidenedAndErrnoKept) {
  EXPECT_EXIT(
      {
        int reading_end = pipe_on_standard_output();
        errno = ENOENT;
        widen_output_pipe();
        bool widened = widened_where_allowed(reading_end);
        std::_Exit(errno == ENOENT && widened ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "w", stdout))
          std::_Exit(99);
        errno = ENOENT;
        widen_output_pipe();
        std::_Exit(errno == ENOENT ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
  // With standard output closed there is no pipe to widen; errno is kept
  // all the same.
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        errno = ENOENT;
        widen_output_pipe();
        std::exit(errno == ENOENT ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
  // A pipe its reader made as wide or wider is left as it is, never
  // narrowed: 2 MiB where the system allows it, else 1 MiB.
  EXPECT_EXIT(
      {
        int reading_end = pipe_on_standard_output();
        for (int size : {2 << 20, 1 << 20})
          if (fcntl(reading_end, F_SETPIPE_SZ, size) >= 0)
            break;
        int wide = fcntl(reading_end, F_GETPIPE_SZ);
        widen_output_pipe();
        std::exit(fcntl(reading_end, F_GETPIPE_SZ) == wide ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Only once standard output has taken kWidenPipeAfter bytes is its pipe
// widened; what other streams take does not count.
TEST(NoteOutputWritten, WidensOnceStandardOutputHasTakenEnough) {
  EXPECT_EXIT(
      {
        int reading_end = pipe_on_standard_output();
        int usual = fcntl(reading_end, F_GETPIPE_SZ);
        note_output_written(stderr, kMiB);
        note_output_written(stdout, kMiB / 2);
        note_output_written(stdout, kMiB / 2 - 1);
        bool kept = fcntl(reading_end, F_GETPIPE_SZ) == usual && usual < 1 << 20;
        note_output_written(stdout, 1);
        std::_Exit(kept && widened_where_allowed(reading_end) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(ReportFatal, WritesTheWholeMessageToStandardErrorAndEndsWithOne) {
  EXPECT_EXIT(report_fatal("%s: %d\n", "font", 3), testing::ExitedWithCode(1), "^font: 3\n$");
  EXPECT_EXIT(
      {
        report_message("%s: %d\n", "font", 4);
        std::_Exit(5);
      },
      testing::ExitedWithCode(5), "^font: 4\n$");
}

// A closed standard descriptor is taken by /dev/null, so that a file opened
// next gets a descriptor of its own, and using it fails as on a closed one.
TEST(StandardDescriptors, ClosedOnesAreHeldAndStillFail) {
  EXPECT_EXIT(
      {
        close(0);
        close(1);
        close(2);
        ensure_standard_descriptors();
        int own = open("/dev/null", O_RDONLY);
        char byte = 'x';
        bool in_fails = read(0, &byte, 1) == -1 && errno == EBADF;
        bool out_fails = write(1, &byte, 1) == -1 && errno == EBADF;
        bool err_fails = write(2, &byte, 1) == -1 && errno == EBADF;
        // Only the standard descriptors are ever found closed.
        bool others_not = !standard_descriptor_was_closed(-1) && !standard_descriptor_was_closed(3);
        std::exit(own > 2 && in_fails && out_fails && err_fails && others_not ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  for (int fd = 0; fd <= 2; ++fd) {
    SCOPED_TRACE(fd);
    EXPECT_EXIT(
        {
          close(fd);
          ensure_standard_descriptors();
          bool only_it_closed = standard_descriptor_was_closed(fd) &&
                                !standard_descriptor_was_closed((fd + 1) % 3) &&
                                !standard_descriptor_was_closed((fd + 2) % 3);
          std::_Exit(open("/dev/null", O_RDONLY) > 2 && only_it_closed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// Neither an open standard descriptor, nor a stale EBADF left in errno, nor
// a closed descriptor past the standard ones is touched.
TEST(StandardDescriptors, OpenOnesAreLeftAlone) {
  EXPECT_EXIT(
      {
        int before = fcntl(1, F_GETFL);
        errno = EBADF;
        ensure_standard_descriptors();
        std::_Exit(fcntl(1, F_GETFL) == before && open("/dev/null", O_RDONLY) > 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // In a child of its own, as the test's own descriptors may include 3.
  EXPECT_EXIT(
      {
        pid_t child = fork();
        if (child == 0) {
          close(3);
          ensure_standard_descriptors();
          _exit(fcntl(3, F_GETFD) == -1 ? 0 : 1);
        }
        int status = 0;
        std::_Exit(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
                       ? WEXITSTATUS(status)
                       : 99);
      },
      testing::ExitedWithCode(0), "");
}

// With no descriptor left to hold a closed one, nothing could be reported:
// the run ends with the status of a program that could not start.
TEST(StandardDescriptors, NoneLeftEndsTheRun) {
  EXPECT_EXIT(
      {
        close(2);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 2;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
          std::_Exit(99);
        ensure_standard_descriptors();
        std::_Exit(0);
      },
      testing::ExitedWithCode(127), "");
}

}  // namespace
