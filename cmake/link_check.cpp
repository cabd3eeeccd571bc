// Nothing of its own: a layer's library is linked whole around this file into a
// DLL, which must resolve every symbol from the layer and the layers below it.
