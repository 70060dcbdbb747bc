/*
 * Builds the chat page's controls and carries typed lines to the hubs. Each target item holds its
 * Hub pointer, null for the first, all-hubs item, so send() needs only the current index to learn
 * where the line goes. The option toggles write straight into the shared settings, while add_hub
 * and remove_hub keep the selector in step with the hubs.
 */
#include "ui/chat_page.h"

#include <QComboBox>
#include <QPushButton>

#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "hubs/compose_chat.h"
#include "relay/text_conversion.h"
#include "ui/chat_console.h"
#include "ui/control_placer.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

constexpr std::size_t kChatInputLimit = 16382;
const char kAllHubs[] = "<< ALL >>";

// Null for the all-hubs item, and also for an index outside the box, since itemData then gives an
// invalid QVariant.
Hub* hub_of(const QComboBox& combo, int index) {
    return static_cast<Hub*>(combo.itemData(index).value<void*>());
}

}  // namespace

ChatPage::ChatPage(ControlPlacer& placer, QWidget& window, GlobalState& state, const TextConversion& conversion)
    : QObject(&window), state_(state), conversion_(conversion) {
    ControlPlacer& p = placer;
    console_ = p.place(new ChatConsole, 1000, units(70, 2, 278, 184));
    input_ = p.multi_line_edit(1001, kChatInputLimit, false, units(70, 188, 192, 13));
    // One line high: a long text scrolls sideways under the caret instead of wrapping.
    input_->setLineWrapMode(QPlainTextEdit::NoWrap);
    input_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    target_ = p.combo_box(1300, units(266, 188, 60, 135));
    auto* raw = p.toggle_button(1400, QStringLiteral("&Raw"), units(328, 188, 20, 12));
    send_ = p.button(1900, QStringLiteral("Send"), units(362, 188, 49, 11));
    auto* update_window = p.toggle_button(1401, QStringLiteral("Upd&ate window"), units(71, 205, 66, 11));
    auto* clean = p.button(1402, QStringLiteral("C&lean"), units(143, 205, 38, 11));
    // An auto-default button becomes the default while it has focus, which would take Enter away
    // from Send.
    clean->setAutoDefault(false);
    auto* show_everything = p.toggle_button(1403, QStringLiteral("Sho&w everything"), units(187, 205, 71, 11));
    auto* save_log = p.toggle_button(1404, QStringLiteral("Save to &hubweaver.log"), units(265, 205, 84, 11));

    send_->setDefault(true);
    target_->addItem(QString::fromLatin1(kAllHubs), QVariant::fromValue(static_cast<void*>(nullptr)));
    target_->setCurrentIndex(0);

    const struct {
        QPushButton* toggle;
        std::uint32_t bit;
    } toggles[] = {{update_window, option::kUpdateWindow},
                   {show_everything, option::kShowEverything},
                   {save_log, option::kSaveGlobalLog},
                   {raw, option::kRaw}};
    for (const auto& [toggle, bit] : toggles) {
        // Set before the connection is made, so showing the stored option does not write it back.
        // Later changes touch a single bit atomically, so toggling one option cannot undo a change
        // another thread makes to a different one.
        toggle->setChecked(state_.settings.has_option(bit));
        connect(toggle, &QPushButton::toggled, this, [this, bit = bit](bool checked) {
            if (checked)
                state_.settings.options.fetch_or(bit);
            else
                state_.settings.options.fetch_and(~bit);
        });
    }
    connect(clean, &QPushButton::clicked, console_, &ChatConsole::clean);
}

void ChatPage::send() {
    std::string text = input_->bytes();
    if (text.size() > kChatInputLimit) text.resize(kChatInputLimit);
    input_->clear();
    const int index = target_->currentIndex();
    if (index >= 0) send_typed_text(state_, conversion_, hub_of(*target_, index), text);
    input_->setFocus();
}

void ChatPage::add_hub(Hub& hub, const QString& address) {
    // A hub deleted while the call waited gets no item, so none can be chosen once it is freed.
    if (state_.hubs.position_of(hub) < 0) return;
    target_->addItem(address, QVariant::fromValue(static_cast<void*>(&hub)));
}

void ChatPage::remove_hub(const Hub& hub) {
    // Item 0 is the all-hubs choice and is never removed here, so the search begins behind it.
    for (int index = 1; index < target_->count(); ++index) {
        if (hub_of(*target_, index) != &hub) continue;
        const bool was_chosen = target_->currentIndex() == index;
        target_->removeItem(index);
        // Removing the current item makes Qt choose a neighbour by itself, and the next line would
        // go to a hub the user did not pick.
        if (was_chosen) target_->setCurrentIndex(0);
        return;
    }
}

}  // namespace hw::ui
