#pragma once

class ConfigDocument;

// The built-in layer of the default session settings: the value of every
// session key that neither the session nor the shipped "session.config" sets.
void addBuiltInSessionDefaults(ConfigDocument& document);
