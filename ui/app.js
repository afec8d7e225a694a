'use strict';
// Script of the settings window and the tray panel (placeholder).
