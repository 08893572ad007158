// The data layer's part of the page start: one data version around the whole
// page, toasts for the start-up steps, the recent list for the play router and
// the programme a live channel shows now and the category list.
import { provideStartupSeams } from '../app/bootstrap/seams.js';
import { provideAppSeams } from '../app/seams.js';
import { DataVersionProvider } from './dataVersion.jsx';
import { useCategories } from './categories.js';
import { getCurrentProgram } from './programs.js';
import { addToRecentChannels } from './recentChannels.js';
import { useToastStore } from '../uiState/toasts.js';

provideStartupSeams({
  SourcesVersionProvider: DataVersionProvider,
  addToast: (message, type) => useToastStore.getState().addToast(message, type),
});
provideAppSeams({
  addRecentChannel: async (channel) => addToRecentChannels(channel),
  getCurrentProgram: (streamId) => getCurrentProgram(streamId),
  useCategories,
});
