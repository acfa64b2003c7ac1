// pluginhost tour: every sample in turn, line by line.

#include "HostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

using namespace HostTest;

// The tour's whole output, line by line: what each sample says reaches the host, in the order
// it was said, whatever happens to its window next. Lines that depend on the clock are
// patterns; optional ones may be there or not (a minute that turns during the clock's step, a
// slow machine counting on before the stop arrives).
TEST(HostCommand, TourShowsEverySampleLineInOrder) {
  // One run supplies everything checked below: its output is split into lines and compared in
  // order, and its errors are looked at last.
  const Result result = Host({"tour"}, 120);
  // A failed ASSERT returns from the test at once, so a run that did not end as asked is reported
  // here and not as a long mismatch of text further down.
  ASSERT_TRUE(Ended(result, 0));
  struct Expected {
    // A regular expression that has to cover the whole line, leading spaces included. Literal
    // dots, brackets, parentheses, question marks and plus signs therefore need a backslash, and
    // the empty pattern stands for a blank line. In these raw strings a parenthesis directly
    // followed by a quote ends the literal, so a text containing that pair needs a raw string with
    // its own delimiter.
    const char* pattern;
    // True lets the entry be passed over without using up a line. The loop below never goes back,
    // so an optional pattern must not also match a line that a later required entry needs: it
    // would take that line.
    bool optional;
  };
  // The order is the order of the output. In the clock's step the caption after the first time is
  // required, and the two later ones are optional because the minute may or may not turn there. In
  // the counter's first run the stop may come before or after 20, so both lines for 20 are
  // optional and the aborted count is any number, while the failing run has to stop at exactly 19.
  // The bar pattern takes any 30 characters of # and dot, so it checks the bar's width and not how
  // far it is filled. The icon line is left out, being checked separately below.
  const Expected expected[] = {
      {R"()", false},
      {R"(1\. Start-up\. The host creates its main window and view, then calls PluginManager::Initialize:)", false},
      {R"(   it reads plugins\.xml beside the program, discovers the descriptors in the plug-in folder,)", false},
      {R"(   probes each plug-in's library for its texts and icon, and force-loads the plug-ins so marked\.)", false},
      {R"(   Registered resident, clock, counter, restart, selfunload, farewell, tally, greeter\.)", false},
      {R"(   Force loading kept Resident \(resident\) loaded with its window; its output follows\.)", false},
      {R"(  \[resident\] caption: Always there)", false},
      {R"(  \[resident\] Loaded by the host\.)", false},
      {R"(  \[resident\] Force-loaded at start-up at \d\d:\d\d:\d\d; stays loaded\.)", false},
      {R"()", false},
      {R"(2\. The plug-ins in the configured order, as "pluginhost list" shows them:)", false},
      {R"(  resident: Resident   \[loaded\])", false},
      {R"(      Force-loaded at start-up; stays loaded with its window until another plug-in is loaded\.)", false},
      {R"(      caption: Always there   icon: 48x48)", false},
      {R"(      flags: forceload, stayloaded   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  clock: Clock)", false},
      {R"(      Shows the time in its window once a second and the minute in its caption\.)", false},
      {R"(      caption: Clock   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  counter: Counter)", false},
      {R"(      Counts to 40 on a worker job and reports its progress; a stop aborts the count\.)", false},
      {R"(      caption: Counting   icon: 48x48)", false},
      {R"(      flags: caption-only-on-first-page   permissions: none)", false},
      {R"(      requires: -   recommends: clock)", false},
      {R"(  restart: Restart request)", false},
      {R"(      Asks for a system restart, which it is not allowed, and shows the refusal\.)", false},
      {R"(      caption: Restart\?   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: farewell   recommends: -)", false},
      {R"(  selfunload: Self-unload)", false},
      {R"(      Counts down and then asks the manager to unload it\.)", false},
      {R"(      caption: Leaving soon   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: counter   recommends: resident)", false},
      {R"(  farewell: Farewell)", false},
      {R"(      Counts down and asks the application to exit, which plugins\.xml allows it\.)", false},
      {R"(      caption: Goodbye   icon: 48x48)", false},
      {R"(      flags: -   permissions: exit-application)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  tally: Tally)", false},
      {R"(      A plug-in in C: tallies to 20 on a worker job and reports its progress; a stop aborts it\.)", false},
      {R"(      caption: Tallying   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  greeter: Greeter)", false},
      {R"(      A plug-in of the C\+\+ layer, which any compiler builds: greets on each start and gives the application its icon\.)", false},
      {R"(      caption: Greetings   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"()", false},
      {R"(3\. The clock\. Loading it unloads the resident plug-in first \(one plug-in at a time\)\. Started, it)", false},
      {R"(   shows the time every second, its caption, and gives the application its icon\.)", false},
      {R"(  \[clock\] caption: Clock)", false},
      {R"(  \[clock\] --:--:--)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", false},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", true},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", true},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(4\. The counter runs a worker job \(CThreadJob\) that reports its progress to the view\. Stopping)", false},
      {R"(   the plug-in aborts the job; started with wParam 1 the job fails and the framework shows a)", false},
      {R"(   warning box; a complete count asks the manager to stop the plug-in\.)", false},
      {R"(  \[counter\] caption: Counting)", false},
      {R"(  \[counter\] Ready to count\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[[#.]{30}\] 20/40)", true},
      {R"(  \[counter\] Counting: 20 of 40)", true},
      {R"(  \[counter\] Aborted at \d+ of 40\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting, and failing halfway\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[counter\] Failed at 19 of 40\.)", false},
      {R"(  \[message box\] Counter: A background job ended with the error code -5\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[[#.]{30}\] 20/40)", false},
      {R"(  \[counter\] Counting: 20 of 40)", false},
      {R"(  \[[#.]{30}\] 30/40)", false},
      {R"(  \[counter\] Counting: 30 of 40)", false},
      {R"(  \[[#.]{30}\] 40/40)", false},
      {R"(  \[counter\] Counted to 40\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(5\. The restart request: plugins\.xml does not allow this plug-in to restart the computer, so the)", false},
      {R"(   manager refuses and leaves its text, which the plug-in reads and shows\.)", false},
      {R"(  \[restart\] caption: Restart\?)", false},
      {R"(  \[restart\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[restart\] Asking the manager for a system restart\.\.\.)", false},
      {R"(  \[restart\] Refused: The plug-in Restart request is not allowed to restart the computer now\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(6\. Self-unload: the plug-in counts down and asks the manager to unload it; the manager takes its)", false},
      {R"(   window down, ends its thread and frees its library\.)", false},
      {R"(  \[selfunload\] caption: Leaving soon)", false},
      {R"(  \[selfunload\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[selfunload\] Unloading myself in 3\.\.\.)", false},
      {R"(  \[selfunload\] Unloading myself in 2\.\.\.)", false},
      {R"(  \[selfunload\] Unloading myself in 1\.\.\.)", false},
      {R"(  \[selfunload\] Asked the manager to unload me\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   The plug-in is gone\.)", false},
      {R"()", false},
      {R"(7\. Farewell: plugins\.xml allows this plug-in to end the application\. The manager stops it and)", false},
      {R"(   asks the main window to close, which ends the tour\.)", false},
      {R"(  \[farewell\] caption: Goodbye)", false},
      {R"(  \[farewell\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 3\.\.\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 2\.\.\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 1\.\.\.)", false},
      {R"(  \[farewell\] Asked the application to exit\.)", false},
      {R"(  \[farewell\] Stopped\. Goodbye!)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(  \[application\] The main window is asked to close: pluginhost closes\.)", false},
      {R"()", false},
      {R"(That was the tour\. Try "pluginhost shell" to drive the plug-ins yourself\.)", false},
  };
  std::vector<std::string> lines;
  {
    // getline drops the newline and adds no empty line after a final one, while a blank line in
    // the middle becomes an empty string, which the empty patterns match. A carriage return would
    // stay at the end of its line and keep the pattern from matching.
    std::istringstream in(result.output);
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
  }
  // The icon request goes through the manager's thread, so its line has no fixed place among
  // the clock's: it is there once, during the clock's step.
  const auto step = [&lines](const char* start) {
    // rfind with position 0 looks at the start of the line alone, so this is a prefix test: the
    // beginning of a heading is enough to find its step. A heading that is absent gives
    // lines.end().
    return std::find_if(lines.begin(), lines.end(), [start](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  // This is a plain string comparison, not a pattern, so the dot and the parentheses stand
  // unescaped here, unlike in the table.
  const auto icon = std::find(lines.begin(), lines.end(), "  [application] The application's icon is now the plug-in's (16x16).");
  // This has to be an ASSERT: going on with the end iterator would make the erase below undefined.
  ASSERT_NE(icon, lines.end()) << result.output;
  // Iterators of a vector compare by position, so this says that the line lies strictly between
  // the two headings. Without the clock's heading the first comparison fails; without the
  // counter's the second would hold, but the table requires that heading and reports it.
  EXPECT_TRUE(icon > step("3. The clock.") && icon < step("4. The counter")) << result.output;
  // The table is matched by position, so this line would upset whichever entry it happened to
  // meet. The erase invalidates the iterator, which is not used again.
  lines.erase(icon);
  // With the one expected line gone, no other may remain anywhere in the tour. The search is for a
  // fragment, so an announcement with another icon size, such as 32x32, would be counted too.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("icon is now") != std::string::npos; }), 0);

  // Index of the first line not yet matched; all lines before it have been accepted by an entry.
  std::size_t at = 0;
  // Each entry is tried once, against the current line. If the minute does not turn, the optional
  // caption meets a line such as "  [clock] 12:34:58", fails to match and leaves the index alone,
  // and the next entry, a time, takes that same line.
  for (const Expected& e : expected) {
    // The bounds test comes first because the output may run out before the table does; the entry
    // then counts as not matched.
    if (at < lines.size() && std::regex_match(lines[at], std::regex(e.pattern))) {
      ++at;
      continue;
    }
    ASSERT_TRUE(e.optional) << "line " << at + 1 << " is \"" << (at < lines.size() ? lines[at] : "(none)")
                            << "\", not /" << e.pattern << "/ in:\n" << result.output;
  }
  // The loop shows that the required entries were found, not that nothing follows them. The index
  // cannot pass the size, so a difference means lines left over after the last entry.
  EXPECT_EQ(at, lines.size()) << "more lines than expected in:\n" << result.output;
  EXPECT_TRUE(result.errors.empty()) << result.errors;
}
