// The simulated machine's reader of plotter programs (PLT and HPGL): the
// project's plotter-statement reader, one move a statement.

#include <memory>
#include <string>

#include "interp/hpglparser.h"
#include "interp/progerror.h"
#include "simmachine/simsource.h"

namespace {

class CHpglSimReader final : public CQueuedSimReader {
 public:
  explicit CHpglSimReader(const SimRunRequest& run)
      : m_parser(std::make_unique<CHpglParser>()), m_checkSyntax(run.block.checkSyntax != 0) {
    const std::string path = RunBlockPath(run.block);
    if (path.empty() || !m_parser->Open(path)) {
      Finish(SimStep::kError, kProgErrOpen, 0);
      return;
    }
    m_parser->Init();
    m_z = CHpglParser::kPenUpHeight / CHpglParser::kUnitsPerMm;
  }
  ~CHpglSimReader() override { m_parser->Close(); }

 private:
  // One statement.
  void Read() override {
    HpglMove move;
    if (m_parser->ParseStatement(&move)) {
      SimStep s;
      s.line = move.statement;
      s.end[0] = move.x;
      s.end[1] = move.y;
      s.end[2] = move.z;
      // The pen goes down into the work at the feed, never at the rapid
      // speed; it moves up and over at the rapid speed.
      s.kind = move.kind == 1 || move.z < m_z ? kSimFeed : kSimRapid;
      m_z = move.z;
      Push(s);
      return;
    }
    const int error = m_parser->LastError();
    if (m_parser->EndOfFile())
      Stop(SimStep::kEnd, 0, m_parser->StatementCount());
    else if (error == kProgErrRead || (m_checkSyntax && error != kProgErrNone))
      Stop(SimStep::kError, error, m_parser->ErrorStatement());
    // Otherwise the statement is passed over.
  }
  void Stop(SimStep::Type type, int error, int line) {
    Finish(type, error, line);
    m_parser->Close();
  }

  std::unique_ptr<CHpglParser> m_parser;
  bool m_checkSyntax = false;
  float m_z = 0;
};

}  // namespace

std::unique_ptr<ISimReader> MakeHpglReader(const SimRunRequest& run) {
  return std::make_unique<CHpglSimReader>(run);
}
