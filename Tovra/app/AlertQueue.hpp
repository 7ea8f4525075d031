// AlertQueue.hpp - application-modal alerts as message dialogs, one at a time: the next waits
// until the one before it is answered.
#pragma once

#include <glibmm/refptr.h>

#include <deque>
#include <memory>

#include "folders/Alerts.hpp"
#include "platform/AliveToken.hpp"

namespace Gtk {
class Application;
class Window;
}

namespace tovra {

class AlertQueue final : public Alerts {
public:
    explicit AlertQueue(Glib::RefPtr<Gtk::Application> application);
    ~AlertQueue() override;
    AlertQueue(const AlertQueue&) = delete;
    AlertQueue& operator=(const AlertQueue&) = delete;

    void show(Alert alert, std::function<void(std::size_t button)> answered = {}) override;

private:
    struct Pending {
        Alert alert;
        std::function<void(std::size_t)> answered;
    };
    void showNext();
    Gtk::Window* visibleParent() const;

    Glib::RefPtr<Gtk::Application> application_;
    std::deque<Pending> pending_;
    bool showing_ = false;
    // A dialog answered after the queue went holds this weakly.
    AliveToken alive_;
};

}  // namespace tovra
