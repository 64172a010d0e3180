/*
 * Turns the editor's "Name|patterns|Name|patterns" filters into Qt's filter syntax and builds the
 * standard TEditorDialogs from Qt's file dialogs, message boxes and input box. QtFileFilter splits
 * the text on bars, pairs names with pattern lists, and strips a pattern list a name already
 * shows. The file choosers pass every filter through it. Each dialog answer is mapped to the plain
 * values the TEditorDialogs members return.
 */
#include "editor/api/uEditorDialogs.h"

#include "image/uImageCodecs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <vector>

namespace {

// "PNG Image (*.png)" without its " (*.png)": names may show their patterns already.
std::string WithoutShownPatterns(const std::string& Name)
{
    // Only a name ending in ')' can carry shown patterns, and at least "()" is needed.
    if (Name.size() < 2 || Name.back() != ')')
        return Name;
    const size_t open = Name.rfind('(');
    if (open == std::string::npos)
        return Name;
    // The text between the last '(' and the final ')': for "PNG Image (*.png)", open is 10 and
    // inside is "*.png".
    const std::string inside = Name.substr(open + 1, Name.size() - open - 2);
    bool patterns = inside.find('*') != std::string::npos;
    size_t start = 0;
    // Every word, split on spaces or semicolons, must hold a '*'. "Text (plain)" keeps its
    // parenthesis. Empty words from doubled separators are skipped by the end > start test.
    while (patterns && start < inside.size()) {
        size_t end = inside.find_first_of(" ;", start);
        if (end == std::string::npos)
            end = inside.size();
        if (end > start && inside.substr(start, end - start).find('*') == std::string::npos)
            patterns = false;
        start = end + 1;
    }
    if (!patterns)
        return Name;
    // Spaces before the '(' are trimmed too, so "PNG Image (*.png)" becomes "PNG Image".
    size_t cut = open;
    while (cut > 0 && Name[cut - 1] == ' ')
        --cut;
    return Name.substr(0, cut);
}

}  // namespace

std::string QtFileFilter(const std::string& Filter)
{
    // Splits on every bar and keeps empty pieces: "A|*.a|B" gives "A", "*.a" and "B".
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = Filter.find('|', start);
        parts.push_back(
            Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string result;
    // Parts are read as name and pattern pairs; a trailing name without patterns, such as "B"
    // above, is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        // Qt separates a filter's patterns with spaces: "*.jpg;*.jpeg" becomes "*.jpg *.jpeg".
        for (size_t p = 0; (p = patterns.find(';', p)) != std::string::npos;)
            patterns[p] = ' ';
        // Only a list that is exactly "*.*" becomes "*"; a list that merely contains it is kept.
        if (patterns == "*.*")
            patterns = "*";
        if (!result.empty())
            result += ";;";
        // Traced: "PNG Image (*.png)|*.png|All files|*.*" gives "PNG Image (*.png);;All files
        // (*)", with the name's own pattern shown once.
        result += WithoutShownPatterns(parts[i]) + " (" + patterns + ")";
    }
    return result;
}

std::string ImageOpenFilter()
{
    // The image filter comes first, so the dialog opens on it.
    return "Images|" + ImageFilePatterns() + "|All files|*.*";
}

TEditorDialogs StandardEditorDialogs()
{
    TEditorDialogs d;
    // ExistingFile accepts only a file that is there; a cancel or an empty choice answers an empty
    // string.
    d.OpenFileName = [](QWidget* parent, const std::string& filter, const std::string& caption) {
        QFileDialog dialog(parent);
        if (!caption.empty())
            dialog.setWindowTitle(QString::fromStdString(caption));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QString::fromStdString(QtFileFilter(filter)));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().first().toStdString();
    };
    // The default suffix is added to a typed name that has none; AnyFile lets the user name a new
    // file.
    d.SaveFileName = [](QWidget* parent, const std::string& filter, const std::string& ext) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QString::fromStdString(QtFileFilter(filter)));
        dialog.setDefaultSuffix(QString::fromStdString(ext));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().first().toStdString();
    };
    d.AskYesNo = [](QWidget* parent, const std::string& caption, const std::string& text) {
        return QMessageBox::question(parent, QString::fromStdString(caption),
                                     QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Save is the default button. Any other answer, including closing the box, is taken as Cancel.
    d.AskSaveChanges = [](QWidget* parent, const std::string& caption, const std::string& text) {
        const auto answer = QMessageBox::question(
            parent, QString::fromStdString(caption), QString::fromStdString(text),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        return answer == QMessageBox::Save      ? TSaveChangesAnswer::Save
               : answer == QMessageBox::Discard ? TSaveChangesAnswer::Discard
                                                : TSaveChangesAnswer::Cancel;
    };
    d.Inform = [](QWidget* parent, const std::string& caption, const std::string& text) {
        QMessageBox::information(parent, QString::fromStdString(caption),
                                 QString::fromStdString(text));
    };
    d.ShowError = [](QWidget* parent, const std::string& caption, const std::string& text) {
        QMessageBox::critical(parent, QString::fromStdString(caption),
                              QString::fromStdString(text));
    };
    d.Warn = [](QWidget* parent, const std::string& caption, const std::string& text) {
        QMessageBox::warning(parent, QString::fromStdString(caption), QString::fromStdString(text));
    };
    d.InputBox = [](QWidget* parent, const std::string& caption, const std::string& prompt,
                    const std::string& value) {
        bool ok = false;
        const QString text = QInputDialog::getText(
            parent, QString::fromStdString(caption), QString::fromStdString(prompt),
            QLineEdit::Normal, QString::fromStdString(value), &ok);
        // A cancelled box answers the value it was opened with, unchanged.
        return ok ? text.toStdString() : value;
    };
    return d;
}
