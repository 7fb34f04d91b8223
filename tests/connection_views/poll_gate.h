#pragma once

// Holds a poll until opened: a slow poll on demand.
#include <QObject>

class PollGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};
