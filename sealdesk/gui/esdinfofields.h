#pragma once

// An ESD's identity and counters as the Operation page's panel and the ESD
// Status window show them: serial, model, version, daily signatures (of
// 5000), total signatures, Z reports (of 1830), header changes (of 20).

#include <QFormLayout>
#include <QLineEdit>
#include <QStringList>

#include <array>

#include "common/esdinfo.h"

namespace seal::gui {

class EsdInfoFields {
public:
    // Adds a captioned, read-only field per value to form; the labels are
    // named "lbl" + the value's name, the fields "edt" + it.
    explicit EsdInfoFields(QFormLayout& form);

    void show(const TEsdInformation& info);
    void clear();
    // The values shown, top down.
    QStringList values() const;

private:
    std::array<QLineEdit*, 7> fields_{};
};

}  // namespace seal::gui
