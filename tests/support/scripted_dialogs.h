/*
 * Stands in for every dialog: each call appends what was asked to a public vector, then answers
 * from the matching queue, front first, so a test fills the queues before the code asks and reads
 * the vectors afterwards. An exhausted queue answers as a cancel or OK would: nullopt for files,
 * folders and saving, false for details. messages and offeredDetails grow together, one entry for
 * each message of either kind. onMessage runs before a details answer is taken, while the message
 * counts as on screen.
 */
#pragma once

#include "ui/dialogs.h"

#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::test
{

// Records every question the program asks a person and answers from a script.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Message {
        QWidget* owner;
        QString caption;
        QString text;
        MessageIcon icon;
    };
    struct FolderRequest {
        QString title;
        QString initial;
    };

    std::vector<Message> messages;
    std::vector<QString> fileFilters;
    std::vector<FolderRequest> folderRequests;
    std::vector<QUrl> openedUrls;
    struct Notification {
        QString summary;
        QString body;
    };
    std::vector<Notification> notifications;

    // Answers, taken in order; an empty queue means the person cancels.
    std::deque<std::optional<QStringList>> fileAnswers;
    // A queued nullopt cancels one request only; the answers behind it stay for later requests.
    std::deque<std::optional<QString>> folderAnswers;
    // Whether the person chooses "Details..." in the messages that offer it; empty: OK.
    std::deque<bool> detailsAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<QString> saveRequests; // the names offered
    std::vector<bool> offeredDetails;  // for each message, whether it offered "Details..."
    // Runs while a message is on screen (the program waits for it to be dismissed).
    std::function<void(const Message&)> onMessage;

    void message(QWidget* owner, const QString& caption, const QString& text,
                 MessageIcon icon) override
    {
        messages.push_back({owner, caption, text, icon});
        offeredDetails.push_back(false);
        // onMessage gets the stored entry, so the message is already in messages while the
        // callback runs.
        if (onMessage)
            onMessage(messages.back());
    }

    bool messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                            MessageIcon icon) override
    {
        messages.push_back({owner, caption, text, icon});
        offeredDetails.push_back(true);
        if (onMessage)
            onMessage(messages.back());
        // No scripted answer: the person chooses OK.
        if (detailsAnswers.empty())
            return false;
        const bool details = detailsAnswers.front();
        detailsAnswers.pop_front();
        return details;
    }

    std::optional<QString> saveFile(QWidget*, const QString&, const QString& suggested,
                                    const QString&) override
    {
        saveRequests.push_back(suggested);
        if (saveAnswers.empty())
            return std::nullopt;
        std::optional<QString> answer;
        // The swap moves the answer out of the queue before pop_front removes its slot, with no
        // copy of the list.
        answer.swap(saveAnswers.front());
        saveAnswers.pop_front();
        return answer;
    }

    std::optional<QStringList> openFiles(QWidget*, const QString& filter) override
    {
        fileFilters.push_back(filter);
        if (fileAnswers.empty())
            return std::nullopt;
        std::optional<QStringList> answer;
        answer.swap(fileAnswers.front());
        fileAnswers.pop_front();
        return answer;
    }

    std::optional<QString> chooseFolder(QWidget*, const QString& title,
                                        const QString& initial) override
    {
        folderRequests.push_back({title, initial});
        if (folderAnswers.empty())
            return std::nullopt;
        std::optional<QString> answer;
        answer.swap(folderAnswers.front());
        folderAnswers.pop_front();
        return answer;
    }

    // Only recorded; nothing is opened.
    void openUrl(const QUrl& url) override { openedUrls.push_back(url); }
    void notify(const QString& summary, const QString& body) override
    {
        notifications.push_back({summary, body});
    }
};

} // namespace velmora::test
