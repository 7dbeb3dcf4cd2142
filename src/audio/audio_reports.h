// Reports of the stream thread, queued for the main thread: the thread never shows a box.
#pragma once
#include <string>
#include <vector>

namespace quenor {

// Queues an error box with `format` (CP932) and one name, for the main thread, and asks the
// main thread's pump to show it. Any thread; holds no engine lock while it queues.
void QueueAudioReport(const char* format, const char* name);
// Main thread: shows every queued report (ShowErrorBox). Elsewhere it does nothing.
void ServiceAudioReports();
// Tests: the queued texts, formatted, without showing them, and the queue emptied.
std::vector<std::string> TakeAudioReportsForTests();

}  // namespace quenor
