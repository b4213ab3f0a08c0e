// The simulated machine's reader of plotter programs (PLT and HPGL): the
// project's plotter-statement reader, one move a statement.

#include <memory>
#include <string>

#include "interp/hpglparser.h"
#include "interp/progerror.h"
#include "simmachine/simsource.h"

namespace {

class CHpglSimReader final : public ISimReader {
 public:
  explicit CHpglSimReader(const SimRunRequest& run)
      : m_parser(std::make_unique<CHpglParser>()), m_checkSyntax(run.block.checkSyntax != 0) {
    const std::string path = RunBlockPath(run.block);
    if (path.empty() || !m_parser->Open(path)) {
      m_error = kProgErrOpen;
      return;
    }
    m_parser->Init();
    m_z = CHpglParser::kPenUpHeight / CHpglParser::kUnitsPerMm;
  }
  ~CHpglSimReader() override { m_parser->Close(); }

  bool Next(SimStep* step) override {
    if (m_done) return false;
    if (m_error != kProgErrNone) return Stop(step, SimStep::kError, m_error, 0);
    HpglMove move;
    for (;;) {
      if (m_parser->ParseStatement(&move)) {
        *step = SimStep{};
        step->type = SimStep::kMove;
        step->line = move.statement;
        step->end[0] = move.x;
        step->end[1] = move.y;
        step->end[2] = move.z;
        // The pen goes down into the work at the feed, never at the rapid
        // speed; it moves up and over at the rapid speed.
        step->kind = move.kind == 1 || move.z < m_z ? kSimFeed : kSimRapid;
        m_z = move.z;
        return true;
      }
      if (m_parser->EndOfFile()) return Stop(step, SimStep::kEnd, 0, m_parser->StatementCount());
      const int error = m_parser->LastError();
      if (error == kProgErrRead) return Stop(step, SimStep::kError, error, m_parser->ErrorStatement());
      if (m_checkSyntax && error != kProgErrNone)
        return Stop(step, SimStep::kError, error, m_parser->ErrorStatement());
      // Otherwise the statement is passed over.
    }
  }

 private:
  bool Stop(SimStep* step, SimStep::Type type, int error, int line) {
    *step = SimStep{};
    step->type = type;
    step->error = error;
    step->line = line;
    m_done = true;
    m_parser->Close();
    return true;
  }

  std::unique_ptr<CHpglParser> m_parser;
  bool m_checkSyntax = false;
  int m_error = kProgErrNone;
  bool m_done = false;
  float m_z = 0;
};

}  // namespace

std::unique_ptr<ISimReader> MakeHpglReader(const SimRunRequest& run) {
  return std::make_unique<CHpglSimReader>(run);
}
