#pragma once

#include <QWidget>

namespace kavimo {

struct Configuration;

// The client's main window.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(Configuration& config, QWidget* parent = nullptr);
    ~TfrmMain() override;

private:
    Configuration& m_config;
};

} // namespace kavimo
