// The sports team links that let a stream in no failover group fall back to
// the other channels linked to its team, while the "auto-swap dead streams"
// setting is on.
import { useSportsSettingsStore, useTeamChannelLinksStore } from '../../sports/index.js';

export const sportsTeamLinks = {
  isAutoSwapOn: () => useSportsSettingsStore.getState().autoSwapDeadStreams === true,
  async loadLinks() {
    await useTeamChannelLinksStore.getState().ensureLoaded?.();
    return useTeamChannelLinksStore.getState().links ?? [];
  },
};
