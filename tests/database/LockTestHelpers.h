#pragma once

// Another program's hold on a folder's lock file, as the folder lock tests
// need it: a holder elsewhere refreshes the file's time by its own clock.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

// Sets the file's time every 200 ms to this computer's time plus clockOffset
// (another computer's clock that is ahead or behind) until destroyed.
class TLockRefresher
{
public:
    TLockRefresher(const QString &fileName, std::chrono::seconds clockOffset)
        : FThread([this, fileName, clockOffset] {
              while (!FStop) {
                  QFile file(fileName);
                  if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                      file.setFileTime(QDateTime::currentDateTime().addSecs(clockOffset.count()),
                                       QFileDevice::FileModificationTime);
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          })
    {
    }
    ~TLockRefresher()
    {
        FStop = true;
        FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
