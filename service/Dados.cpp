/*
 * Constructs TcadQuendrel with a timer on the given loop, and forwards Gravalog to
 * db::WriteEventLog with qlog and ProcessaMensagens to the loop's ProcessMessages.
 */
#include "service/Dados.h"

#include "db/event_log.h"
#include "service/main_loop.h"
#include "service/timer.h"

namespace quendrel {

TcadQuendrel::TcadQuendrel(platform::MainLoop& loop)
    : loop_(loop), Timer(std::make_unique<platform::Timer>(loop)) {}

TcadQuendrel::~TcadQuendrel() = default;

void TcadQuendrel::Gravalog(const std::string& log) { db::WriteEventLog(qlog, log); }

void TcadQuendrel::ProcessaMensagens() { loop_.ProcessMessages(); }

}  // namespace quendrel
