// Every wait of the command connection and the login in one place; tests scale them down.
#pragma once

namespace sorvik {

struct Timings {
    int connectWaitMs = 3000;     // login: wait for the connect
    int deviceInfoWaitMs = 5000;  // login: wait for DEVICE_INFO after the accept
    int retryPauseMs = 3000;      // login thread: pause after a failed attempt
    int onlineCheckMs = 5000;     // login thread: how often it looks at the online flag
    int flagPollMs = 30;          // login thread: step of its pauses (run flag checks)
    int keepAliveMs = 30000;      // command connection: keep-alive period
    int replyWaitMs = 3000;       // a request's wait for its answer
    int sendWaitMs = 1000;        // one wait for writability while sending
    int sendFailures = 41;        // waits in a row that may fail before a send gives up
    int receiveSliceMs = 200;     // the receive thread looks at its quit flag this often
    int dumpStepWaitMs = 2000;    // download start: wait for each answer on the data connection
    int dumpSizeWaitMs = 3000;    // download start: wait for the byte count
    int dumpReadWaitMs = 10000;   // download thread: one wait for the next packet
    int dumpReadWaits = 41;       // download thread: silent waits in a row before it gives up
};

}  // namespace sorvik
