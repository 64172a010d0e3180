#pragma once
// An editor in a process of its own (autosave_child.cpp), run from a copy of the program
// in a private folder, driven a command at a time and killed with SIGKILL.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A private folder holding a copy of the editor program.
class TProgramFolder {
public:
    TProgramFolder()
    {
        EXPECT_TRUE(Dir.isValid());
        EXPECT_TRUE(QFile::copy(QStringLiteral(QUILL_AUTOSAVE_CHILD), Program()));
    }
    QString Program() const { return Dir.filePath(QStringLiteral("quillstone")); }
    QString FilePath(const QString& Name) const { return Dir.filePath(Name); }
    QString Path() const { return Dir.path(); }

private:
    QTemporaryDir Dir;
};

class TEditorProcess {
public:
    // Starts the program; the start-up questions are answered Yes or No.
    TEditorProcess(const TProgramFolder& Folder, bool AnswerYes)
    {
        Process.setProgram(Folder.Program());
        Process.setArguments({QString::fromLatin1(AnswerYes ? "yes" : "no")});
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process.start();
        EXPECT_TRUE(Process.waitForStarted(30000));
        ReadUntil("ready");
    }
    ~TEditorProcess()
    {
        if (Process.state() != QProcess::NotRunning)
            Kill();
    }

    // The lines said before the command's "ok".
    std::vector<std::string> Run(const std::string& Command)
    {
        Process.write((Command + "\n").c_str());
        Process.waitForBytesWritten(30000);
        return ReadUntil("ok");
    }
    // The questions asked so far ("caption|text"), each once.
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> q;
        for (const std::string& l : Said)
            if (l.rfind("asked ", 0) == 0)
                q.push_back(l.substr(6));
        return q;
    }
    // A value of "state": the line after Key and a blank.
    std::string State(const std::string& Key)
    {
        for (const std::string& l : Run("state"))
            if (l.rfind(Key + " ", 0) == 0)
                return l.substr(Key.size() + 1);
        return {};
    }
    // SIGKILL: nothing of the editor's own ending runs.
    void Kill()
    {
        Process.kill();
        EXPECT_TRUE(Process.waitForFinished(30000));
        EXPECT_EQ(Process.exitStatus(), QProcess::CrashExit);
    }
    // File > Quit answered Save or Discard; the process ends of itself.
    void Quit(const std::string& Answer)
    {
        Process.write(("quit " + Answer + "\n").c_str());
        Process.waitForBytesWritten(30000);
        EXPECT_TRUE(Process.waitForFinished(60000));
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
        while (Process.canReadLine())
            Said.push_back(Process.readLine().trimmed().toStdString());
        EXPECT_NE(std::find(Said.begin(), Said.end(), "closed"), Said.end());
    }

    std::vector<std::string> Said;

private:
    std::vector<std::string> ReadUntil(const std::string& End)
    {
        std::vector<std::string> lines;
        for (;;) {
            while (Process.canReadLine()) {
                const std::string l = Process.readLine().trimmed().toStdString();
                Said.push_back(l);
                if (l == End)
                    return lines;
                EXPECT_EQ(l.rfind("failed", 0), std::string::npos) << l;
                lines.push_back(l);
            }
            if (Process.state() == QProcess::NotRunning || !Process.waitForReadyRead(120000)) {
                ADD_FAILURE() << "the editor ended or said nothing before \"" << End << "\"";
                return lines;
            }
        }
    }
    QProcess Process;
};
