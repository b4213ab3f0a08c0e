#pragma once
// The one TCP link to the factory host, the device being the client. The
// client owns its socket and its receive thread: only Connect and Close
// (never the receive thread) close the socket, and closing ends the thread
// by a stop signal and a join. Sends from the login thread, the UI thread
// and the reception worker go through one serialised path that completes
// each message. The protocol has no authentication: only the configured
// host address is ever contacted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/netproto.h"
#include "platform/system/timing.h"

// Link and login state, written by the client's threads, read everywhere.
extern std::atomic<int> g_netClientOn;    // connected and receiving
extern std::atomic<int> g_netSocketOpen;  // sends are accepted
extern std::atomic<int> g_netLoggedIn;    // the host accepted the login
extern std::atomic<int> g_netStatusHold;  // status reports are held
extern std::atomic<int> g_netMachineNo;   // number given by the login reply

// File reception shared between the receive thread, the clock bar and the
// reception worker. The header, the buffer and its fill are kept under
// g_netFileMutex; the flags are atomic; the event exists while a reception runs.
extern std::mutex g_netFileMutex;
extern NetFileHeader g_netFileHeader;
extern std::vector<uint8_t> g_netFileBuffer;  // kNetFileBufferSize bytes
extern size_t g_netFileFill;
extern std::atomic<int> g_netRecvAbort;
extern std::atomic<int> g_netRecvFlush;
extern std::atomic<int> g_netRecvEnded;  // the host's (empty) end message came
extern std::shared_ptr<plat::Event> g_netRecvEvent;
extern std::atomic<int> g_netRecvRunning;  // a reception worker runs
// The running reception has every declared byte and waits for the host's end.
extern std::atomic<int> g_netRecvAwaitingEnd;
// A new offer came while it waited: it ends as a missing end does.
extern std::atomic<int> g_netRecvEndMissing;

// Signals g_netRecvEvent when a reception runs.
void SignalNetRecvEvent();
// Takes a waiting file header (the dispatcher keeps only those with a
// marker > 0) and clears its marker.
bool TakeNetFileHeader(NetFileHeader* out);

class CNetClient {
 public:
  CNetClient();
  ~CNetClient();  // closes the link
  CNetClient(const CNetClient&) = delete;
  CNetClient& operator=(const CNetClient&) = delete;

  // Closes a current link first. The address must be dotted IPv4, the port
  // 1..65535. The connect gives up after timeoutMs or when Close is called.
  bool Connect(const std::string& address, uint32_t port, uint32_t timeoutMs = 5000);
  // Ends the receive thread (stop signal, join) and closes the socket once.
  bool Close();
  // Sends one whole message; false when closed or when the send failed (the
  // link is then dropped and the next reconnect cycle tries again).
  bool Send(const NetMessageHeader& header, const uint8_t* payload, size_t length);
  bool SendMessage(uint32_t type, uint32_t subType, const std::vector<uint8_t>& body = {});

  // Called on the receive thread when the link ends.
  void SetLinkLostHook(std::function<void()> hook);

  // Handles one complete message as the receive thread does.
  static void Dispatch(const NetMessageHeader& header, const uint8_t* body, size_t length);

 private:
  void ReceiveLoop(int fd);
  void LinkDown(int fd);
  void CloseLocked();
  void Wake();
  void DrainWake();

  std::mutex m_life;  // Connect and Close
  std::mutex m_send;  // one message at a time; guards m_fd against closing
  int m_fd = -1;
  int m_wakeFd = -1;  // eventfd: cancels a connect, stops the receive thread
  std::atomic<uint64_t> m_closeGen{0};
  std::thread m_thread;
  std::mutex m_hookMutex;
  std::function<void()> m_linkLost;
};

extern CNetClient g_netClient;
bool SendNetMessage(const NetMessageHeader& header, const uint8_t* payload, size_t length);
bool SendNetReply(uint32_t subType);  // ready / file exists, no payload
