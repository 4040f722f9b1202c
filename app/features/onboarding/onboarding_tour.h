#pragma once

#include "features/onboarding/paged_dialog.h"

#include <qcoro/qcorotask.h>

class AuthController;
class PageScope;

// The first-launch tour of the three working spaces, with a fourth page offering an account to
// someone signed out of an available account backend. Parts: "tour", "tour.skip", "tour.next",
// "tour.maybeLater", "tour.createAccount", "tour.getStarted".
class OnboardingTour final : public PagedDialog
{
    Q_OBJECT
public:
    static constexpr int kCapHeight = 460;

    OnboardingTour(PageScope& scope, bool offerAccount, QWidget* parent = nullptr);

    static QList<DialogPage> pages(bool offerAccount);

private:
    void showButtons();
    void createAccount();

    PageScope& m_scope;
    bool m_offerAccount;
};

// Shows the tour over context's root navigator; a click outside does not close it. Completes
// when it has closed.
QCoro::Task<> showOnboardingTour(QWidget* context, PageScope& scope, const AuthController& auth);
