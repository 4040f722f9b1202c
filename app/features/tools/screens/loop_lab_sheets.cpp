/*
 * Builds the content of two bottom sheets and runs each as a coroutine: it fills a column with
 * widgets, shows it, waits, and turns the sheet's QVariant answer into a typed optional. A button
 * answers by closing its route with an integer index, which the waiting function maps back to a
 * vibe or a project. An invalid answer means the sheet was dismissed. In the send sheet the
 * controls write into a shared options object as they are used, while the destination buttons
 * supply only the index. Connections use the widget itself as context, so they end with it.
 */
#include "features/tools/screens/loop_lab_sheets.h"

#include "features/tools/screens/loop_vibes.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace {

// A full-width clickable row with an optional leading text (an emoji), a title, a subtitle and
// a trailing check.
class ChoiceRow final : public QAbstractButton
{
public:
    // All children must be in place before the loop at the end of this constructor runs, because
    // it visits only the widgets that exist by then. An empty lead or subtitle adds no widget, so
    // it takes no space in the row.
    ChoiceRow(const QString& lead, const QString& title, const QString& subtitle, bool checked)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(14);
        if (!lead.isEmpty()) {
            auto* emoji = new TextLabel(lead, &TypeScale::headlineSmall);
            emoji->setFixedWidth(36);
            row->addWidget(emoji);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new TextLabel(title, &TypeScale::titleSmall);
        name->setObjectName(QStringLiteral("row.title"));
        texts->addWidget(name);
        if (!subtitle.isEmpty())
            texts->addWidget(new TextLabel(subtitle, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
        row->addLayout(texts, 1);
        if (checked) {
            auto* check = new IconLabel(QStringLiteral("check"), 20, &ColorScheme::primary);
            check->setObjectName(objectName() + QStringLiteral(".check"));
            check->setObjectName(QStringLiteral("row.check"));
            row->addWidget(check);
        }
        // The labels would otherwise be the mouse target. Passing events through lets a click
        // anywhere on the text reach the button itself. The title and subtitle are found here
        // because adding their layout to the row has made them its children.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // With the fixed vertical size policy this hint sets the row's height: the tallest child plus
    // 6 pixels of margin above and below.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the hover tint is painted here; the texts are child widgets that draw themselves,
        // so a row without the pointer over it needs nothing.
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(uiColours().onSurface, 0.06));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Hands back two things: the content widget as the result and its layout through the reference.
// The layout belongs to the widget, so the caller fills it but must not delete it.
QWidget* column(QVBoxLayout*& layout)
{
    auto* content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(12);
    return content;
}

TextLabel* title(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::titleLarge);
    label->setWeight(700);
    label->setObjectName(QStringLiteral("loopLab.sheet.title"));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The index answered is a position in loopVibes(), so it is meaningful only against that same
// list.
QCoro::Task<std::optional<int>> pickLoopVibe(QWidget* context, std::optional<QString> current)
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(layout);
    layout->addWidget(title(QStringLiteral("Start from a vibe")));
    auto* intro = new TextLabel(QStringLiteral("Sets the tempo, groove, key and instruments — then change anything you "
                                               "like."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    for (int i = 0; i < loopVibes().size(); ++i) {
        const LoopVibe& v = loopVibes()[i];
        // The key number goes through keyName, so a vibe with bpm 90 and key 9 reads "90 BPM · A".
        auto* row = new ChoiceRow(v.emoji, v.name, QStringLiteral("%1 BPM · %2").arg(v.bpm).arg(keyName(v.key)),
            current == v.name);
        row->setObjectName(QStringLiteral("vibeSheet.vibe.") + v.name);
        // i is captured by value, as the click comes long after the loop has ended. The value
        // given here is what the wait below receives.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, i] { closeRouteOf(row, i); });
        layout->addWidget(row);
    }
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.vibeSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(showing);
    // This test has to come before toInt(), which turns an invalid QVariant into 0 and would make
    // a dismissed sheet look like a choice of the first vibe.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toInt();
}

QCoro::Task<std::optional<LoopSendChoice>> showLoopSendSheet(QWidget* context, LoopLabState state, ProjectPtr origin,
    QList<ProjectPtr> projects)
{
    // Shared between the control handlers and the final read after the wait, so its lifetime
    // depends on neither the widgets nor this coroutine alone.
    auto chosen = std::make_shared<LoopSendOptions>();
    chosen->passes = defaultLoopPasses(state);
    const QList<int> passes{1, 2, 4, 8};

    QVBoxLayout* layout = nullptr;
    QWidget* content = column(layout);
    layout->addWidget(title(origin ? QStringLiteral("Add the loop to your demo")
                                   : QStringLiteral("Send the loop to the Studio")));
    layout->addWidget(new TextLabel(QStringLiteral("Length"), &TypeScale::labelLarge));
    QList<Segment> lengths;
    for (int p : passes)
        lengths.append(Segment{QStringLiteral("×%1").arg(p)});
    // indexOf gives -1 for a default that is not in the list, and max turns that into the first
    // segment. A default of 4 sits at position 2.
    auto* length = new SegmentedControl(QStringLiteral("sendSheet.length"), lengths,
        std::max(0, int(passes.indexOf(chosen->passes))));
    layout->addWidget(length);
    auto* summary = new TextLabel(QString(), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    summary->setObjectName(QStringLiteral("sendSheet.summary"));
    // Recomputes the summary from the current pass count: 4 bars per pass and 2 passes read "8
    // bars". The state is a copy, so the text describes the loop as it was when the sheet opened.
    const auto describe = [summary, chosen, state] {
        summary->setText(QStringLiteral("%1 bars ≈ %2 of backing to play over")
                             .arg(loopBarsPerPass(state) * chosen->passes)
                             .arg(loopLengthText(state, chosen->passes)));
    };
    describe();
    QObject::connect(length, &SegmentedControl::picked, length, [chosen, passes, describe](int i) {
        // Maps a segment position to its pass count, so position 3 gives 8. A position outside the
        // list falls back to 1 pass.
        chosen->passes = passes.value(i, 1);
        describe();
    });
    layout->addWidget(summary);
    auto* countIn = new SwitchRow(QStringLiteral("Count-in bar"),
        QStringLiteral("One bar of hi-hats first, so you know where 1 is"));
    countIn->setObjectName(QStringLiteral("sendSheet.countIn"));
    // Set before the handler is connected, so this call does not write chosen->countIn. The switch
    // and the options agree at the start only while LoopSendOptions has countIn on by default.
    countIn->setChecked(true);
    QObject::connect(countIn, &SwitchRow::toggled, countIn, [chosen](bool on) { chosen->countIn = on; });
    layout->addWidget(countIn);
    layout->addWidget(new TextLabel(QStringLiteral("Ending"), &TypeScale::labelLarge));
    // The picked position is stored directly as the ending, so the order of the segments must
    // match the ending constants. kEndingHit serves as the starting position for the same reason.
    auto* ending = new SegmentedControl(QStringLiteral("sendSheet.ending"),
        {Segment{QStringLiteral("Stop")}, Segment{QStringLiteral("Final hit")}, Segment{QStringLiteral("Fade")}},
        kEndingHit);
    QObject::connect(ending, &SegmentedControl::picked, ending, [chosen](int i) { chosen->ending = i; });
    layout->addWidget(ending);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);

    // One entry per destination button, in the order the buttons are made; a null entry stands for
    // a new demo. With an origin, 0 is the origin and 1 the new demo. Without one, 0 is the new
    // demo and project i sits at i + 1.
    QList<ProjectPtr> targets;
    // Takes the index before appending, so it points at the entry just added. The outer lambda may
    // capture by reference because it runs only while the sheet is being built; the click handler
    // outlives that and keeps its own copies.
    const auto answerWith = [&](QAbstractButton* button, ProjectPtr project) {
        const int at = int(targets.size());
        targets.append(project);
        QObject::connect(button, &QAbstractButton::clicked, button, [button, at] { closeRouteOf(button, at); });
    };
    if (origin) {
        // A title of nothing but blanks counts as missing, yet a real title is shown untrimmed.
        const QString name = origin->title.trimmed().isEmpty() ? QStringLiteral("this demo") : origin->title;
        auto* add = new Button(QStringLiteral("Add to “") + name + QStringLiteral("”"), ButtonKind::filled);
        add->setObjectName(QStringLiteral("sendSheet.origin"));
        add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        answerWith(add, origin);
        layout->addWidget(add);
        auto* fresh = new Button(QStringLiteral("or send to a new demo"), ButtonKind::text);
        fresh->setObjectName(QStringLiteral("sendSheet.new"));
        answerWith(fresh, nullptr);
        layout->addWidget(fresh, 0, Qt::AlignHCenter);
    } else {
        auto* fresh = new ChoiceRow(QString(), QStringLiteral("A new demo"), QString(), false);
        fresh->setObjectName(QStringLiteral("sendSheet.new"));
        answerWith(fresh, nullptr);
        layout->addWidget(fresh);
        // At most the first six projects get a row, which keeps the start of the list in the order
        // the caller gave.
        for (int i = 0; i < std::min<qsizetype>(6, projects.size()); ++i) {
            const ProjectPtr& p = projects[i];
            auto* row = new ChoiceRow(QString(),
                p->title.trimmed().isEmpty() ? QStringLiteral("Untitled demo") : p->title,
                QStringLiteral("%1 layers").arg(p->tracks.size()), false);
            row->setObjectName(QStringLiteral("sendSheet.project.%1").arg(i));
            answerWith(row, p);
            layout->addWidget(row);
        }
    }

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.sendSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(showing);
    // Covers dismissal and also keeps the lookup below inside the list.
    if (!answer.isValid() || answer.toInt() < 0 || answer.toInt() >= targets.size())
        co_return std::nullopt;
    // The options are copied only now, so they hold the last setting of each control.
    co_return LoopSendChoice{targets[answer.toInt()], *chosen};
}
