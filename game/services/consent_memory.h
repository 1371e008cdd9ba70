#pragma once

#include <string>

#include "core/object.h"

namespace engine {
class Engine;
}

// The consent answer remembered between runs: the form is asked again only when the remote
// configuration says the form changed ("consentformversion") or the answer is 13 months old.
namespace consentmemory {

constexpr int kMonthsValid = 13;

// Whole months from one day ("YYYY-MM-DD") to a later one; -1 when either is not such a day.
int MonthsBetween(const std::string& from, const std::string& to);
// Today, UTC, as "YYYY-MM-DD".
std::string Today();

// A stored answer still stands: `given` is what it was.
bool Remembered(engine::Engine& e, bool& given);
// Keeps the answer on the form just answered, with today's date and the form's version.
void Remember(engine::Engine& e, bool given);
void Forget(engine::Engine& e);

// The form's version as the remote configuration last delivered it; empty when unknown.
std::string CurrentFormVersion(engine::Engine& e);
// The remote configuration has arrived: a stored answer to an older form is asked again now.
void OnFormVersionKnown(engine::Engine& e);
// Opens the consent form now (Settings' "Privacy choices", a changed form); the answer is kept,
// and advertisements start once they may be requested.
void AskAgain(engine::Engine& e);

}  // namespace consentmemory

// On Settings' "Privacy choices" button: opens the consent form on request.
class privacychoices : public engine::Component {
public:
    void Open();
};
