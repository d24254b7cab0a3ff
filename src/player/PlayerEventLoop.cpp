/*
 * Runs the play thread's side of a session. The refresh thread posts peRefresh on a fixed period.
 * The event loop takes each event from the session's queue and handles it while holding
 * EventLoopLock, calling the display functions on the session's current playback. The
 * RefreshPending flag is set when a refresh is posted and cleared once it has been handled.
 */
#include "PlayerEventLoop.h"

#include "FFPlay.h"
#include "FFmpegLogger.h"
#include "PlayerCore.h"
#include "VideoDisplay.h"

#include <chrono>
#include <thread>

void RefreshThread(TPlayback& pb) {
    const std::chrono::milliseconds refreshPeriod(5);
    const std::chrono::milliseconds waveformPeriod(pb.Core.Options.AudioDisplayPeriodMs);
    while (!pb.AbortRequest) {
        // exchange keeps at most one refresh queued; a slow refresh does not let them pile up
        // behind it.
        if (!pb.RefreshPending.exchange(true)) pb.Session.Events->Push(peRefresh);
        std::this_thread::sleep_for(pb.AudioSt && pb.ShowAudio ? waveformPeriod : refreshPeriod);
    }
}

void PlayerEventLoop(TPlayerCore& core, TPlaySession& session) {
    for (;;) {
        const TPlayerEvent event = session.Events->Wait();
        // The lock is taken after the wait, so an idle loop does not hold it.
        std::lock_guard lock(core.EventLoopLock);
        std::shared_ptr<TPlayback> pb = core.PlaybackOf(session);
        // Once the playback has been torn down, every event ends the thread.
        if (!pb) return;
        switch (event.Kind) {
        case pePlayerQuit:
        case peQuitRequest:
            core.Teardown(session);
            return;
        case peVideoResize:
            // A failed mode change leaves the stored sizes and DisplayOpened as they were.
            if (pb->Display && !pb->Display->SetVideoMode(event.Width, event.Height)) {
                FFLogger()->Log(&core.Owner, llError, "SDL: could not set video mode.");
                break;
            }
            core.ScreenWidth = event.Width;
            core.ScreenHeight = event.Height;
            pb->Width = event.Width;
            pb->Height = event.Height;
            pb->DisplayOpened = true;
            // While paused no refresh redraws the picture, so it is redrawn here.
            if (pb->Paused) VideoRefresh(*pb, false);
            break;
        case peVideoExpose:
            if (pb->Paused)
                VideoRefresh(*pb, false);
            else
                ShowPicture(*pb);
            break;
        case peAllocatePicture:
            AllocatePicture(*pb);
            break;
        case peRefresh:
            VideoRefresh(*pb, true);
            // Cleared only after the refresh ran, so the refresh thread can post the next one.
            pb->RefreshPending = false;
            break;
        case peRelayout:
            OpenDisplay(*pb, true);
            ShowPicture(*pb);
            break;
        }
    }
}
