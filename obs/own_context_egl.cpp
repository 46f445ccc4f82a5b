// The module's own context on Linux: the frei0r layer's EGL context, opened
// at run time, so the module needs no EGL library to load.
#include "obs/own_context.h"

#include "frei0r/offscreen_context.h"

#include <optional>
#include <utility>

namespace obsfilter {
namespace {

class EglContext final : public OwnContext {
public:
    explicit EglContext(std::unique_ptr<frei0r::OffscreenContext> context)
        : context_(std::move(context)) {}

private:
    bool enter(std::string& why) override {
        scope_.emplace(*context_);
        if (!scope_->current()) {
            why = scope_->why();
            scope_.reset();
            return false;
        }
        return true;
    }
    void leave() override { scope_.reset(); }

    std::unique_ptr<frei0r::OffscreenContext> context_;
    std::optional<frei0r::OffscreenContext::CurrentScope> scope_;
};

} // namespace

std::unique_ptr<OwnContext> OwnContext::create(std::string& reason) {
    std::unique_ptr<frei0r::OffscreenContext> context = frei0r::OffscreenContext::create(reason);
    if (context == nullptr) {
        return nullptr;
    }
    return std::make_unique<EglContext>(std::move(context));
}

} // namespace obsfilter
