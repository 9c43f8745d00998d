// zeltctl modules: the three libraries' module tables as the one source
// gives them, and modules send through each library's rows.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

// Drives the zeltctl tool through run() and compares its exit code and printed text with fixed
// expectations. The listing test adds no printer, while the send test first adds printer P and
// names it in the sends that follow. Most checks are substring searches, so they pin the quoted
// text and leave the rest of the output free.
void expectHas(const std::string& out, const std::string& part) {
  EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

TEST(ZeltctlModules, EachLibrarysTable) {
  // With no --lib option the tool answers for library ui.
  const auto ui = run("modules");
  ASSERT_EQ(ui.code, 0) << ui.out;
  expectHas(ui.out, "library ui: 10 rows\n");
  expectHas(ui.out, "row 0 presets: state 0 bytes, command FmNoCommandHook, dialog FmPresetDialogHook, event FmPresetEvent\n");
  // The row line and its id ranges form one search string, so the ranges must directly follow this
  // row.
  expectHas(ui.out, "row 4 chapters: state 8 bytes, command FmChapCommand, dialog FmChapDialogHook, event FmChapEvent\n"
                    "  commands: 300-307\n  events: 1-6 8-13 18 23-27\n");
  expectHas(ui.out, "row 9 job type: state 0 bytes, command FmJobCommandHook, dialog FmJobDialogHook, event FmJobEventHook\n"
                    "  commands: 250 324 329-331 901\n");

  const auto exc = run("--lib exc modules");
  ASSERT_EQ(exc.code, 0) << exc.out;
  expectHas(exc.out, "row 3 custom sizes: state 0 bytes, command FmNoCommandHook, dialog ExcNoDialogHook, event FmSizeEvent\n"
                     "  commands: none\n  events: 38-47 51 55\n");
  expectHas(exc.out, "row 4 chapters: state 8 bytes, command ExcChapCommand, dialog ExcNoDialogHook, event ExcChapEvent\n"
                     "  commands: 303-307\n  events: 4-6 8-13 18 23-24\n");
  expectHas(exc.out, "row 9 job type: state 0 bytes, command ExcJobCommand, dialog ExcNoDialogHook, event ExcJobEvent\n"
                     "  commands: 329-331 901\n  events: 17 21 30 32 34-35 54 66-67\n");

  const auto gr = run("--lib gr modules");
  ASSERT_EQ(gr.code, 0) << gr.out;
  // These searches start mid-row, so the row number and the earlier hooks go unchecked here. The
  // ids differ from exc: 47 is absent from this row's events.
  expectHas(gr.out, "event GrFmSizeEventHook\n  commands: none\n  events: 38-46 51 55\n");
  expectHas(gr.out, "event GrFmChapEvent\n  commands: 303-307\n  events: 4-6 8-9 11-13 18 23-24\n");
  expectHas(gr.out, "event GrFmJobTypeEventHook\n  commands: 329-331 901\n  events: 30 32 34-35 54 66-67\n");
}

TEST(ZeltctlModules, SendVisitsTheRowsAndShowsTheRecord) {
  ASSERT_EQ(run(std::string("printer add P --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // The chapters module copies the media type and ends the visit.
  const auto command = run("--lib exc modules send P command 305");
  EXPECT_EQ(command.code, 0) << command.out;
  expectHas(command.out, "library exc, command 305 (BUILT_IN_FUNC_MARK_MEDIATYPE_COPY)\nrow 0 presets: 0\n");
  expectHas(command.out, "row 4 chapters: 1\n");
  // Row 4 answered 1, so a missing row 9 shows that the visit stopped there.
  EXPECT_EQ(command.out.find("row 9"), std::string::npos) << command.out;
  // 308 lies just past the chapters row's 303-307, so the visit runs on to row 9, which answers 0.
  const auto unowned = run("--lib exc modules send P command 308");
  expectHas(unowned.out, "row 9 job type: 0\n");
  const auto event = run("--lib exc modules send P event 6 --item rdmMediaType");
  EXPECT_EQ(event.code, 0) << event.out;
  // Equality on the whole output also proves that no row but 4 is printed for this event.
  EXPECT_EQ(event.out, "library exc, event 6 (SfileItem, record SfileItemEvent)\nrow 4 chapters: 0\nrecord after: rdmMediaType 0\n");
  const auto fit = run("modules send P event 54");
  EXPECT_EQ(fit.code, 0) << fit.out;
  // The job type answers the small fit paper and ends the visit.
  expectHas(fit.out, "row 9 job type: 1\nrecord after: 1\n");
  const auto lock = run("modules send P command 10001");
  expectHas(lock.out, "(BF_rdmUIModeChange)\n");
  // Event 6 without --item is refused, though the same event with a known item succeeds above.
  for (const char* bad : {"modules send P command 5000", "modules send P event 19",
                          "modules send P event 6 --item NoSuchSetting", "modules send P event 6",
                          "modules send P event 7", "--lib xx modules"}) {
    const auto r = run(bad, true);
    EXPECT_EQ(r.code, 2) << bad << "\n" << r.out << r.err;
  }
}

}  // namespace
