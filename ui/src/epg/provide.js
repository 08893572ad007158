// The data layer's part of the page start: one data version around the whole
// page, toasts for the start-up steps, and the recent list for the play router.
import { provideStartupSeams } from '../bootstrap/seams.js';
import { provideAppSeams } from '../app/seams.js';
import { DataVersionProvider } from './dataVersion.jsx';
import { addToRecentChannels } from './recentChannels.js';
import { useToastStore } from './toasts.js';

provideStartupSeams({
  SourcesVersionProvider: DataVersionProvider,
  addToast: (message, type) => useToastStore.getState().addToast(message, type),
});
provideAppSeams({ addRecentChannel: async (channel) => addToRecentChannels(channel) });
