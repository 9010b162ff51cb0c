#pragma once
// Lets a window see the events of its own widgets before they do: keys first of all, so that
// the window's key map wins over what a grid or editor would do with the key.

#include <QObject>

#include <functional>

class QWidget;

class KeyPreview : public QObject {
    Q_OBJECT
public:
    // The handler gets every event sent to a widget of the window; true stops the event there.
    using Handler = std::function<bool(QWidget* target, QEvent* event)>;

    KeyPreview(QWidget* window, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler handler_;
};
