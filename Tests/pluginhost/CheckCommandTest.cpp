// pluginhost check: why each descriptor is registered or not, also when a library takes the
// process that examines it down, and what it says of the configuration.

#include "HostTest.h"

#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"

#include "TestSupport/Files.h"
#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

using namespace HostTest;

namespace {

// The candidates of check --json by their descriptor's file name.
std::map<std::string, const Json*> CandidatesByFile(const Json& check) {
  // The map stores pointers into the parsed document, so that document must outlive it. If a file
  // name occurred twice, the later candidate would win.
  std::map<std::string, const Json*> byFile;
  for (const Json& candidate : check["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  return byFile;
}

}  // namespace

TEST(HostCommand, CheckFindsEverySampleRegistered) {
  const Result result = Host({"check", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json check = ParseJson(result.output);
  EXPECT_TRUE(check["started"].flag);
  EXPECT_TRUE(check["folderEntered"].flag);
  // The count is asserted before the loop, because an empty list would let the loop pass without
  // checking a single outcome. It changes with the number of sample descriptors.
  ASSERT_EQ(check["candidates"].items.size(), 8u);
  for (const Json& candidate : check["candidates"].items)
    EXPECT_EQ(candidate["outcome"].text, "registered") << candidate["file"].text;
}

// Lays out one good descriptor and nine that each stop at a different step, then compares the JSON
// form, the text form and the show command on the same folder.
TEST(HostCommand, CheckExplainsEveryBrokenDescriptor) {
  AppFolder app;
  // The ids good, missing, lazy, huge, nameless and nolib are active here, so their outcome comes
  // from the descriptor or the library. Only sleepy is switched off by the configuration, although
  // its descriptor says yes.
  app.Write("plugins.xml",
            "<plugins forceloading=\"yes\"><folder path=\"plugins\"/>"
            "<plugin id=\"good\" active=\"yes\"/><plugin id=\"missing\" active=\"yes\"/>"
            "<plugin id=\"sleepy\" active=\"no\"/><plugin id=\"lazy\" active=\"yes\"/>"
            "<plugin id=\"huge\" active=\"yes\"/><plugin id=\"nameless\" active=\"yes\"/>"
            "<plugin id=\"nolib\" active=\"yes\"/></plugins>");
  // Five of the descriptors name this working library, so none of their outcomes can be blamed on
  // it.
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.CopyLibrary(NONAME_LIBRARY, "libNameless.so");
  // One byte more than the 2000000 that the expected text allows. The zeros are no library at all,
  // so the size text can only appear if the size is judged before the loader's verdict.
  std::ofstream(app.Plugins() / "libHuge.so", std::ios::binary) << std::string(2000001, '\0');
  struct Case {
    const char* file;
    const char* content;
    const char* outcome;
    const char* text;  // part of the framework's text, or empty
  };
  // The file names matter: zduplicate.xml reuses the id good and has to come after good.xml,
  // otherwise the two would swap outcomes.
  const Case cases[] = {
      {"good.xml", "<plugin id=\"good\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "registered", ""},
      {"missing.xml", "<plugin id=\"missing\" active=\"yes\"><dll name=\"libNothere.so\"/></plugin>", "rejected",
       "libNothere.so named in the plug-in description cannot be found"},
      {"sleepy.xml", "<plugin id=\"sleepy\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>",
       "inactive-configuration", ""},
      {"lazy.xml", "<plugin id=\"lazy\" active=\"no\"><dll name=\"libClock.so\"/></plugin>", "inactive-descriptor",
       ""},
      {"huge.xml", "<plugin id=\"huge\" active=\"yes\"><dll name=\"libHuge.so\"/></plugin>", "rejected",
       "libHuge.so is too large: a plug-in library may have at most 2000000 bytes"},
      {"nameless.xml", "<plugin id=\"nameless\" active=\"yes\"><dll name=\"libNameless.so\"/></plugin>", "rejected",
       "gives its plug-in no name (error 200)"},
      {"nolib.xml", "<plugin id=\"nolib\" active=\"yes\"/>", "no-library", ""},
      {"noid.xml", "<plugin active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "no-id", ""},
      {"unparsable.xml", "<plugin id=\"broken\" active=", "unreadable", "not well-formed"},
      {"zduplicate.xml", "<plugin id=\"good\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "duplicate-id",
       ""},
  };
  for (const Case& c : cases)
    app.Write(fs::path("plugins") / c.file, c.content);

  const Result result = RunProcess(app.Host(), {"check", "--json"});
  // Not every candidate is registered: the command says so by its status.
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.output);
  // Not const, because the lookups below use operator[], which adds a null pointer for a file the
  // check did not report. The ASSERT_NE in the loop turns that into a test failure before the
  // pointer is followed.
  std::map<std::string, const Json*> byFile = CandidatesByFile(check);
  // Ten cases must give ten different file names. Together with the null test in the loop this
  // rules out both a missing candidate and an extra one.
  ASSERT_EQ(byFile.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(byFile[c.file], nullptr);
    const Json& candidate = *byFile[c.file];
    EXPECT_EQ(candidate["outcome"].text, c.outcome);
    EXPECT_TRUE(Contains(candidate["text"].text, c.text));
    // Required of the registered candidate too, not just of those that failed.
    EXPECT_FALSE(candidate["explanation"].text.empty());
  }

  // The text form says the same, one line per candidate.
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.output, "sleepy.xml (sleepy): skipped: plugins.xml does not mark the id \"sleepy\" active"));
  EXPECT_TRUE(Contains(text.output, "nameless.xml (nameless): rejected: A plug-in library gives its plug-in no name"));

  // Asked for by its id, a rejected plug-in is explained by its descriptor's fate.
  const Result show = RunProcess(app.Host(), {"show", "missing"});
  // Asking for a plug-in that is not registered is a failure of the command, so the explanation is
  // looked for in the error output and not in the normal output.
  ASSERT_TRUE(Ended(show, 1));
  EXPECT_TRUE(Contains(show.errors, "Its descriptor missing.xml was rejected: The library libNothere.so"));
}

TEST(HostCommand, CheckOfAFolderSearchesItInsteadOfTheConfiguredOne) {
  // This folder only supplies descriptors and a library. It gets no plugins.xml, and the program
  // that runs is not its own copy but the one Host starts.
  AppFolder other;
  other.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  other.Write("plugins/clock.xml", "<plugin id=\"clock\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>");
  other.Write("plugins/counter.xml", "<plugin id=\"counter\" active=\"no\"><dll name=\"libClock.so\"/></plugin>");
  // The samples' plugins.xml beside the built pluginhost decides what is active.
  const Result result = Host({"check", other.Plugins().string(), "--json"});
  // The status is 1 because counter.xml is switched off in its descriptor, even though clock.xml
  // registers.
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.output);
  // Compared as paths rather than as strings, so another spelling of the separators would still
  // match.
  EXPECT_EQ(fs::path(check["folder"].text), other.Plugins());
  ASSERT_EQ(check["candidates"].items.size(), 2u);
  EXPECT_EQ(check["candidates"].items[0]["file"].text, "clock.xml");
  EXPECT_EQ(check["candidates"].items[0]["outcome"].text, "registered");
  EXPECT_EQ(check["candidates"].items[1]["outcome"].text, "inactive-descriptor");
}

namespace {

// Gives each test a fresh application folder with one working library and four that crash, abort,
// exit or hang while loading. Only libraries are copied here. Each test lays out its own
// descriptors, since their names and order are part of what it checks.
class BadLibraries : public ::testing::Test {
protected:
  void SetUp() override {
    app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
    app.CopyLibrary(SEGFAULT_LIBRARY, "libSegfault.so");
    app.CopyLibrary(ABORT_LIBRARY, "libAbort.so");
    app.CopyLibrary(EXIT_LIBRARY, "libExit.so");
    app.CopyLibrary(HANG_LIBRARY, "libHang.so");
  }
  AppFolder app;
};

}  // namespace

// Runs the check over all the bad libraries twice, once as text and once as JSON. A good library
// after the hanging one shows that the check survives every kind of failure before it.
TEST_F(BadLibraries, CheckNamesEachAndGoesOnWithTheNext) {
  // The prefixes a_ to g_ fix the order of the candidates, which both the text comparison and the
  // index-based JSON comparison below rely on.
  LayOut(app, {{"a_good.xml", "good", "libClock.so"},
               {"b_segfault.xml", "segfault", "libSegfault.so"},
               {"c_abort.xml", "abort", "libAbort.so"},
               {"d_exit.xml", "exit", "libExit.so"},
               {"e_hang.xml", "hang", "libHang.so"},
               {"f_after.xml", "after", "libClock.so"},
               // The same id as a_good.xml: still a duplicate after the probes that failed.
               {"g_again.xml", "good", "libClock.so"}});
  // The limit leaves a sanitizer's slow exit of a probe in time.
  const Result text = RunProcess(app.Host(), {"check", "--timeout", "5"});
  // One candidate that is not registered is enough for status 1, and here five of the seven are
  // not.
  ASSERT_TRUE(Ended(text, 1));
  // A crash is a signal on POSIX; on Windows an exception code, and the run-time's abort() ends
  // the process with status 3.
  const bool bySignal = TestSupport::CrashesEndProgramsBySignal();
  // The id a descriptor names is known before its libraries are loaded, so it is named too.
  const std::string segfaultLine = std::string("b_segfault.xml (segfault): its library crashed while being loaded: ") +
                                   (bySignal ? "signal 11, segmentation fault\n" : "exception 0xC0000005, access violation\n");
  // The wording differs as well as the number: on Windows an abort looks like an ordinary exit, so
  // it is reported with the same words and status as d_exit.xml.
  const std::string abortLine =
      bySignal ? "c_abort.xml (abort): its library crashed while being loaded: signal 6, aborted\n"
               : "c_abort.xml (abort): its library ended the process while being loaded: exit status 3\n";
  // Comparing the order, not just the presence, proves that each failure is reported in its own
  // place. The 5 s in the line for the hanging library repeats the value given to --timeout.
  EXPECT_TRUE(InOrder(text.output, {"a_good.xml (good): registered\n", segfaultLine, abortLine,
                                    "d_exit.xml (exit): its library ended the process while being loaded: exit status 3\n",
                                    "e_hang.xml (hang): did not finish within 5 s",
                                    "f_after.xml (after): registered\n",
                                    "g_again.xml (good): skipped: an earlier file already registered the id \"good\""}));

  // A separate run that examines all the libraries again, so it also waits out the hanging one a
  // second time.
  const Result json = RunProcess(app.Host(), {"check", "--json", "--timeout", "5"});
  ASSERT_TRUE(Ended(json, 1));
  const Json check = ParseJson(json.output);
  EXPECT_TRUE(check["started"].flag);
  struct Expected {
    const char* id;
    const char* outcome;
    // Names the JSON member that holds the cause. Null means that the outcome has no number to
    // compare, as for a registered or timed-out candidate.
    const char* member;  // "signal", "exception" or "exitStatus", or null
    double value;
  };
  // The exception code is 3221225477 in decimal. A double holds it exactly, but a program that
  // printed it as a signed 32-bit number would give -1073741819 and fail the comparison.
  const Expected segfault =
      bySignal ? Expected{"segfault", "crashed", "signal", 11} : Expected{"segfault", "crashed", "exception", 0xC0000005};
  // The outcome changes with the platform too, not only the member: crashed with signal 6, or
  // ended-process with exit status 3.
  const Expected aborted =
      bySignal ? Expected{"abort", "crashed", "signal", 6} : Expected{"abort", "ended-process", "exitStatus", 3};
  // One entry per descriptor, in file order. The id good stands first and last, so the entries are
  // matched by index and could not be looked up by id.
  const Expected expected[] = {{"good", "registered", nullptr, 0},   segfault,
                               aborted,                              {"exit", "ended-process", "exitStatus", 3},
                               {"hang", "timed-out", nullptr, 0},    {"after", "registered", nullptr, 0},
                               {"good", "duplicate-id", nullptr, 0}};
  // Must hold before the loop, which uses the same index for both lists.
  ASSERT_EQ(check["candidates"].items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Json& candidate = check["candidates"].items[i];
    SCOPED_TRACE(candidate["file"].text);
    // The id is expected even where loading crashed or timed out, because it comes from the
    // descriptor and not from the library.
    EXPECT_EQ(candidate["id"].text, expected[i].id);
    EXPECT_EQ(candidate["outcome"].text, expected[i].outcome);
    EXPECT_FALSE(candidate["explanation"].text.empty());
    if (expected[i].member != nullptr) {
      EXPECT_EQ(candidate[expected[i].member].number, expected[i].value);
    }
  }
}

TEST_F(BadLibraries, CheckPrintsEachLineAsSoonAsItIsKnown) {
  // The check is ended by an interrupt.
  if (!TestSupport::InterruptReachesPrograms())
    GTEST_SKIP() << "no console to send Ctrl-C through (the tests run with pipes, as under Wine from ctest)";
  // The hanging library holds the check for a minute; the line before it is there at once.
  LayOut(app, {{"a_good.xml", "good", "libClock.so"}, {"b_hang.xml", "hang", "libHang.so"}});
  // The last argument is the text to wait for before the interrupt is sent. The run's own limit of
  // 50 is lower than the 60 given to --timeout, so a line held back until the hanging library is
  // given up would come too late.
  const Result result = RunProcess(app.Host(), {"check", "--timeout", "60"}, 50, std::string(), "(good): registered");
  // Together with the next line this tells the two ways of stopping apart: the run must have ended
  // through the interrupt, which needs the awaited line, and not by running out of time.
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.interrupted);
  EXPECT_TRUE(Contains(result.output, "a_good.xml (good): registered"));
}

// A C plug-in whose entry crashes is named like a library that crashes as it loads, and one whose
// table is refused gets its text; the check goes on with the next.
TEST(HostCommand, CheckNamesACPluginWhoseEntryCrashesOrWhoseTableIsRefused) {
  AppFolder app;
  app.CopyLibrary(HOSTILE_CRASH, "libCrash.so");
  app.CopyLibrary(HOSTILE_NEWER, "libNewer.so");
  app.CopyLibrary(HOSTILE_PLAIN, "libPlain.so");
  // The plain plug-in comes last on purpose: its registration shows that neither the crash nor the
  // refused table ended the check.
  LayOut(app, {{"a_crash.xml", "crash", "libCrash.so"},
               {"b_newer.xml", "newer", "libNewer.so"},
               {"c_plain.xml", "plain", "libPlain.so"}});
  const Result text = RunProcess(app.Host(), {"check", "--timeout", "5"});
  ASSERT_TRUE(Ended(text, 1));
  // The wording is that of a library crashing in a static constructor, so a reader of the output
  // cannot tell the two moments of the crash apart.
  const std::string crashLine =
      std::string("a_crash.xml (crash): its library crashed while being loaded: ") +
      (TestSupport::CrashesEndProgramsBySignal() ? "signal 11, segmentation fault\n"
                                                 : "exception 0xC0000005, access violation\n");
  EXPECT_TRUE(InOrder(text.output, {crashLine,
                                    "b_newer.xml (newer): rejected: The plug-in library libNewer.so gives a plug-in "
                                    "table of interface version 2",
                                    "c_plain.xml (plain): registered\n"}))
      << text.output;
}

// Registering and loading are separate results. A library without a factory passes the first and
// fails the second, and the command has to report both.
TEST(HostCommand, CheckSaysThatAPluginWithoutAFactoryCannotBeLoaded) {
  AppFolder app;
  app.CopyLibrary(NOFACTORY_LIBRARY, "libNoFactory.so");
  LayOut(app, {{"nofactory.xml", "nofactory", "libNoFactory.so"}});
  const Result text = RunProcess(app.Host(), {"check"});
  // Status 1 although the only candidate is registered: a plug-in that cannot be loaded counts as
  // a problem as well.
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.output, "nofactory.xml (nofactory): registered, but it cannot be loaded: none of its "
                                    "libraries gives a plug-in object"));
  const Result json = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(json, 1));
  const Json check = ParseJson(json.output);
  ASSERT_EQ(check["candidates"].items.size(), 1u);
  const Json& candidate = check["candidates"].items[0];
  // Both flags are checked, since either one alone would not distinguish this case from a rejected
  // or a working plug-in.
  EXPECT_TRUE(candidate["registered"].flag);
  EXPECT_FALSE(candidate["loadable"].flag);
}

// A factory that gives no object (here its plug-in's constructor throws) is told apart from a
// library without one.
TEST(HostCommand, CheckSaysThatAFactoryGaveNoObject) {
  AppFolder app;
  app.CopyLibrary(CTORTHROWS_LIBRARY, "libThrows.so");
  // The library it reports to, beside it: Windows finds a plug-in's own libraries in its folder.
  app.CopyLibrary(RECORDER_LIBRARY, fs::path(RECORDER_LIBRARY).filename().string());
  app.CopyLibrary(NOFACTORY_LIBRARY, "libNoFactory.so");
  // Both kinds of failure are in one run, so their texts can be compared in the same output: one
  // factory gives no object, the other library has no factory.
  LayOut(app, {{"nofactory.xml", "nofactory", "libNoFactory.so"}, {"throws.xml", "throws", "libThrows.so"}});
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.output, "throws.xml (throws): registered, but it cannot be loaded: its factory gave no "
                                    "plug-in object"))
      << text.output;
  EXPECT_TRUE(Contains(text.output, "nofactory.xml (nofactory): registered, but it cannot be loaded: none of its "
                                    "libraries gives a plug-in object (it has no factory)"))
      << text.output;
}

// The plug-in good asks for ghost, other and phantom, of which only other exists. The warnings
// must name the two unknown ids in check, show and list, and in the JSON of check and list.
TEST(HostCommand, PrerequisitesThatNameNoPluginAreWarnedOf) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}, {"other.xml", "other", "libClock.so"}});
  // The configuration written by LayOut is replaced by one with prerequisites.
  app.Write("plugins.xml",
            "<plugins><folder path=\"plugins\"/><plugin id=\"good\" active=\"yes\"><required>ghost</required>"
            "<required>other</required><recommended>phantom</recommended></plugin>"
            "<plugin id=\"other\" active=\"yes\"/></plugins>");
  const char* required = "plugins.xml names \"ghost\" as required by \"good\", but no plug-in with that id is registered";
  const char* recommended = "plugins.xml names \"phantom\" as recommended by \"good\"";
  const Result check = RunProcess(app.Host(), {"check"});
  // An unknown prerequisite is only a warning: both plug-ins are registered and loadable, so the
  // status stays 0.
  ASSERT_TRUE(Ended(check, 0));
  EXPECT_TRUE(Contains(check.output, required));
  EXPECT_TRUE(Contains(check.output, recommended));
  // The counterpart of the warnings: other is registered, so being required by good must not be
  // reported.
  EXPECT_EQ(check.output.find("\"other\" as required"), std::string::npos);
  const Result show = RunProcess(app.Host(), {"show", "good"});
  ASSERT_TRUE(Ended(show, 0));
  EXPECT_TRUE(Contains(show.output, required));
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).output);
  // Two entries out of three prerequisites. They follow the order of the configuration, with ghost
  // before phantom, which the indexes below depend on.
  ASSERT_EQ(json["unknownPrerequisites"].items.size(), 2u);
  EXPECT_EQ(json["unknownPrerequisites"].items[0]["id"].text, "ghost");
  EXPECT_EQ(json["unknownPrerequisites"].items[0]["kind"].text, "required");
  // list --json warns of them as its text does.
  const Result list = RunProcess(app.Host(), {"list"});
  ASSERT_TRUE(Ended(list, 0));
  EXPECT_TRUE(Contains(list.output, required));
  const Json listed = ParseJson(RunProcess(app.Host(), {"list", "--json"}).output);
  ASSERT_EQ(listed["unknownPrerequisites"].items.size(), 2u);
  // The plugin member names the plug-in that asks, while id names the one that is asked for.
  EXPECT_EQ(listed["unknownPrerequisites"].items[0]["plugin"].text, "good");
  EXPECT_EQ(listed["unknownPrerequisites"].items[0]["id"].text, "ghost");
  EXPECT_EQ(listed["unknownPrerequisites"].items[1]["id"].text, "phantom");
  EXPECT_EQ(listed["unknownPrerequisites"].items[1]["kind"].text, "recommended");
}

// With the configured folder gone, the application's own folder is searched. The test checks that
// this is said openly and that the one XML file found there is not mistaken for a broken
// descriptor.
TEST(HostCommand, CheckSaysPlainlyThatThePluginFolderIsMissing) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.Write("plugins.xml", "<plugins><folder path=\"gone\"/><plugin id=\"a\" active=\"yes\"/></plugins>");
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  // The folder that holds the host program, where plugins.xml lies too. It is the folder searched
  // in place of the missing one.
  const std::string root = fs::path(app.Host()).parent_path().string();
  EXPECT_TRUE(Contains(text.output, "The plug-in folder \"gone\" is missing or is not a folder: the application's folder " +
                                        root + " was searched instead."));
  EXPECT_TRUE(Contains(text.output, "plugins.xml (the configuration, not a descriptor): "));
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).output);
  EXPECT_FALSE(json["folderEntered"].flag);
  EXPECT_EQ(json["searchedFolder"].text, root);
  // That single candidate is plugins.xml itself, picked up because its own folder is searched. The
  // configuration flag marks it as no descriptor.
  ASSERT_EQ(json["candidates"].items.size(), 1u);
  EXPECT_TRUE(json["candidates"].items[0]["configuration"].flag);
}

// A plug-in folder that the framework refuses is named with the reason, in check and list alike,
// and nothing else is searched instead.
TEST(HostCommand, CheckAndListSayWhyThePluginFolderWasRefused) {
  if (!TestSupport::ModeBitsGiveOthersWrite())
    GTEST_SKIP() << "a folder's mode does not give other users write access on this system";
  AppFolder app;
  app.Write("plugins.xml", "<plugins><folder path=\"open\"/><plugin id=\"a\" active=\"yes\"/></plugins>");
  const fs::path open = fs::path(app.Host()).parent_path() / "open";
  fs::create_directories(open);
  // Set after the folder exists, because the process's file mask may take the write permission for
  // others away at creation. All permissions together are the mode 0777 that the expected text
  // quotes.
  fs::permissions(open, fs::perms::all);
  const std::string why = "open is not used: every user may change " + open.string() + " (mode 0777).";
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.output, why)) << text.output;
  EXPECT_TRUE(Contains(text.output, "Nothing was searched.")) << text.output;
  // Here the reason is looked for in the error output, whereas check puts it in its normal output.
  // The status of list is left unchecked.
  const Result list = RunProcess(app.Host(), {"list"});
  EXPECT_TRUE(Contains(list.errors, why)) << list.errors;
}

// Each kind of unreadable descriptor has the parser's own reason, with its position when it has one.
TEST(HostCommand, CheckGivesTheXmlParsersReasonAndPosition) {
  // The reasons are the XML parser's own words; these are libxml2's.
  if (!TestSupport::XmlReasonsAreLibxml2s())
    GTEST_SKIP() << "parser reasons are MSXML's on Windows (under Wine a placeholder without line)";
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}});
  struct Case {
    const char* file;
    const char* reason;  // part of it
    // A 0 here is compared as well, so a reason without a position must not come with a line. A
    // column of 0 is treated differently: it is simply not compared.
    long line;           // 0: none
    long column;
  };
  // A vector and not an array, because the case of the locked file is added only where permissions
  // can stop this process from reading.
  std::vector<Case> cases = {
      {"empty.xml", "The file is empty", 0, 0},
      {"typo.xml", "Opening and ending tag mismatch: plugin", 2, 0},
      {"huge.xml", "is larger than 16777216 bytes", 0, 0},
      {"doctype.xml", "not read", 1, 0},
      {"folder.xml", "is not a regular file", 0, 0},
  };
  app.Write("plugins/empty.xml", "");
  app.Write("plugins/typo.xml", "<plugin id=\"typo\" active=\"yes\">\n  <dll name=\"libClock.so\"/></plugn>\n");
  // The spaces alone make 16777216 bytes, exactly the limit. The two tags add 17, which makes
  // 16777233 and puts the file over it.
  app.Write("plugins/huge.xml", "<plugin>" + std::string(16 * 1024 * 1024, ' ') + "</plugin>");
  app.Write("plugins/doctype.xml", "<!DOCTYPE plugin SYSTEM \"/etc/passwd\"><plugin id=\"d\"/>");
  // A folder whose name ends in .xml must still be listed as a candidate, with a reason, and not
  // be passed over silently.
  fs::create_directory(app.Plugins() / "folder.xml");
  if (TestSupport::PermissionBitsStopReading()) {
    app.Write("plugins/locked.xml", "<plugin id=\"locked\" active=\"yes\"/>");
    // The permissions are taken away after writing, since the file could not be written without
    // them.
    fs::permissions(app.Plugins() / "locked.xml", fs::perms::none);
    cases.push_back({"locked.xml", "Permission denied", 0, 0});
  }
  const Result result = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.output);
  // Holds good.xml as well, which is no case here, so the sizes are not compared as in the test of
  // the broken descriptors.
  std::map<std::string, const Json*> byFile = CandidatesByFile(check);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(byFile[c.file], nullptr);
    const Json& candidate = *byFile[c.file];
    EXPECT_EQ(candidate["outcome"].text, "unreadable");
    EXPECT_TRUE(Contains(candidate["reason"].text, c.reason));
    // The framework's own text stays the general one.
    EXPECT_TRUE(Contains(candidate["text"].text, "could not be loaded or read"));
    EXPECT_EQ(candidate["line"].number, c.line);
    if (c.column != 0) {
      EXPECT_EQ(candidate["column"].number, c.column);
    }
    // The parser's reason must appear in the explanation too, so a reader of that member alone
    // still learns the cause.
    EXPECT_TRUE(Contains(candidate["explanation"].text, c.reason));
  }
  const Result text = RunProcess(app.Host(), {"check"});
  // Two positions appear in this line: the reason itself says where the opening tag was, and the
  // bracket says where the parser stopped.
  EXPECT_TRUE(Contains(text.output, "typo.xml: not read: Opening and ending tag mismatch: plugin line 1 and plugn (line 2, column"));
  // No parser here names a column 0: where one names none, the text names only the line.
  EXPECT_EQ(text.output.find("column 0)"), std::string::npos) << text.output;
}

// A plug-in library whose own helper library is gone: the reason names the helper, and with the
// helper beside it again the same library loads.
TEST(HostCommand, CheckNamesTheLibraryThatAPluginLibraryNeedsAndDoesNotFind) {
  AppFolder app;
  // Both libraries keep their built names, because the loader looks for the helper under the name
  // that the plug-in library refers to.
  const std::string library = fs::path(MISSINGDEP_LIBRARY).filename().string();
  const std::string helper = fs::path(GONE_LIBRARY).filename().string();
  app.CopyLibrary(MISSINGDEP_LIBRARY, library);
  LayOut(app, {{"needy.xml", "needy", library.c_str()}});
  const Result gone = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(gone, 1));
  EXPECT_TRUE(Contains(gone.output, "needy.xml (needy): rejected: "));
  EXPECT_TRUE(Contains(gone.output, helper)) << "the helper is not named";

  // The helper is the only thing that changes between the two runs, so the different result can
  // only come from it.
  app.CopyLibrary(GONE_LIBRARY, helper);
  const Result back = RunProcess(app.Host(), {"check"});
  // It has no factory of its own: registered, and not loadable.
  EXPECT_TRUE(Contains(back.output, "needy.xml (needy): registered, but it cannot be loaded")) << back.output;
  // Once the helper is found, its name must be gone from the output, even though the plug-in still
  // has a problem of its own.
  EXPECT_EQ(back.output.find(helper), std::string::npos) << back.output;
}

// Names in descriptors can point at things that are not regular files. Both commands must refuse
// them without blocking, while the working plug-in beside them stays registered.
TEST(HostCommand, ALibraryNameThatIsAFifoOrAFolderIsNotLoadable) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  struct Expected {
    std::string file;
    std::string kind;
  };
  std::vector<Expected> expected = {{"folder.xml", TestSupport::FolderAsLibraryReason()}};
  std::vector<Descriptor> descriptors = {{"clock.xml", "clock", "libClock.so"}, {"folder.xml", "folder", "libFolder.so"}};
  fs::create_directory(app.Plugins() / "libFolder.so");
  // Where a folder holds no FIFO, only the folder is tried.
  if (TestSupport::FoldersHoldFifos()) {
    // Asserted, because without the FIFO the descriptor would be rejected for a missing file and
    // the wrong cause would be tested.
    ASSERT_TRUE(TestSupport::CreateFifo(app.Plugins() / "libFifo.so"));
    expected.push_back({"fifo.xml", "a FIFO"});
    descriptors.push_back({"fifo.xml", "fifo", "libFifo.so"});
  }
  LayOut(app, descriptors);
  // Before, opening the FIFO blocked every command at start-up.
  const Result list = RunProcess(app.Host(), {"list"}, 30);
  // Unlike check, list returns 0 although candidates were rejected. It only mentions how many
  // there were.
  ASSERT_TRUE(Ended(list, 0));
  // The expected number follows what could be set up: one with the folder alone, two with the
  // FIFO, and the noun and verb change with it.
  EXPECT_TRUE(Contains(list.output, std::to_string(expected.size()) +
                                        (expected.size() == 1 ? " candidate descriptor was not registered"
                                                              : " candidate descriptors were not registered")));
  const Result check = RunProcess(app.Host(), {"check", "--json"}, 30);
  ASSERT_TRUE(Ended(check, 1));
  const Json json = ParseJson(check.output);
  // The descriptors include clock.xml, so this is one more than the rejected ones: two or three.
  ASSERT_EQ(json["candidates"].items.size(), descriptors.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    const Json* found = nullptr;
    for (const Json& candidate : json["candidates"].items)
      if (candidate["file"].text == e.file)
        found = &candidate;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["outcome"].text, "rejected");
    EXPECT_TRUE(Contains((*found)["text"].text, e.kind));
  }
}

// A plug-in of the other standard-library ABI is refused with a text that names both builds;
// the check, and a host that lists the plug-ins, go on with the others.
TEST(HostCommand, CheckRefusesAPluginBuiltForAnotherLayoutAndSaysWhy) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.CopyLibrary(OTHERINTERFACE_LIBRARY, "libOther.so");
  app.CopyLibrary(OLDABI_LIBRARY, "libOldAbi.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}, {"other.xml", "other", "libOther.so"},
               {"zoldabi.xml", "zoldabi", "libOldAbi.so"}});
  // Both halves carry the same build key, so the interface number, 999 against the host's own, is
  // the only difference the text can be explaining.
  const std::string reason = std::string("libOther.so was built for framework interface 999 with ") +
                             PLUGINFRAMEWORK_BUILD_KEY + "; this host has interface " +
                             std::to_string(PLUGINFRAMEWORK_INTERFACE_VERSION) + " with " + PLUGINFRAMEWORK_BUILD_KEY;
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.output, "good.xml (good): registered"));
  EXPECT_TRUE(Contains(text.output, "other.xml (other)"));
  EXPECT_TRUE(Contains(text.output, reason)) << text.output;
  // Its objects would corrupt the host: it is refused before one is made.
  if (Contains(PLUGINFRAMEWORK_BUILD_KEY, "C++11 string and list ABI")) {
    EXPECT_TRUE(Contains(text.output, "libOldAbi.so was built for framework interface")) << text.output;
  }
  // Checked whatever the host's ABI is: the descriptor has to be listed, even where the library is
  // not refused for its build.
  EXPECT_TRUE(Contains(text.output, "zoldabi.xml (zoldabi)")) << text.output;

  const Result json = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(json, 1));
  const Json check = ParseJson(json.output);
  ASSERT_EQ(check["candidates"].items.size(), 3u);
  // The second candidate in file order, after good.xml and before zoldabi.xml.
  const Json& other = check["candidates"].items[1];
  EXPECT_EQ(other["id"].text, "other");
  EXPECT_EQ(other["outcome"].text, "rejected");
  EXPECT_TRUE(Contains(other["text"].text, reason)) << other["text"].text;

  const Result list = RunProcess(app.Host(), {"list"});
  // Refused plug-ins do not make list fail, and the working one is still shown with the name that
  // its library gives.
  ASSERT_TRUE(Ended(list, 0));
  EXPECT_TRUE(Contains(list.output, "good: Clock"));
}
