#pragma once

class PluginRegistry;

// Registers the host's implementations of the platform plug-ins, in their fixed order.
void RegisterGeneratedPlugins(PluginRegistry &registry);
