#pragma once

// The report windows' printouts: a report template of the station's Data
// folder filled into a page (QTextDocument), printed through the print
// preview, written as PDF, and the template itself opened in the system's
// editor for changing its layout.

#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "sealdesk/reports/reporttemplate.h"

namespace seal::gui {

// home + "Data/" + name.
std::string ReportTemplatePath(const std::string& home, const std::string& name);

// The template at path filled in as an HTML page; nothing when it cannot be read.
std::optional<QString> FilledReport(const std::string& path, const station::reports::TemplateValues& values,
                                    const std::vector<station::reports::TemplateValues>& rows = {});

// A page for printing, A4 landscape when wide (the record list's many columns).
void PrintWithPreview(QTextDocument& page, bool landscape, QWidget* parent);
bool WritePdf(QTextDocument& page, bool landscape, const QString& path);

// Opens the template with the program the desktop uses for it.
void OpenTemplateForEditing(const std::string& path);

}  // namespace seal::gui
