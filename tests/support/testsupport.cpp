// placeholder until the support helpers land
